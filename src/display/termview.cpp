// The driver's record seen from above: the few terminal facts and actions
// that the search, the command language and the editing commands need.
#include "display/display.h"
#include "display/term.h"

#include "text/records.h"

int tbeep() { return term.beep ? term.beep() : 0; }
int tflush() { return term.flush ? term.flush() : 0; }
int trows() { return term.rows; }
int tcols() { return term.cols; }
int torgrow() { return term.row_origin; }
int torgcol() { return term.col_origin; }
int tpause_get() { return term.pause; }
void tpause_set(int n) { term.pause = n; }
int tresolution(char *res) { return term.set_resolution ? term.set_resolution(res) : FALSE; }
int keyswaiting() { return typahead(); }
int tpalette(char *text) { return spal(text); }
