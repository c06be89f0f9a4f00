// The accessible table of a grid with check boxes: a check cell's "Toggle" action checks or
// clears the box the way a click does, where the toolkit's own table would toggle the row's
// selection.
#pragma once

class QTableView;

// Gives view this accessible table. Call it as soon as the view is made, before anything asks
// for the view's accessible interface (which is kept once made; setting an accessible name
// already asks). UI thread only.
void UseCheckTableAccessibility(QTableView* view);
