// The spline editor, drawn by the parameter panel in place of a spline row: a grid of
// value fields with one row per key (its time, then its values) and one column per
// parameter, with buttons to add keys and columns, delete ("Del") or clone ("Cl") a key,
// sort the keys by time, swap neighbouring columns, and delete or clone a column ("Clone"
// overwrites the last column with a copy). "Fly" steers a key's first six values (x, y,
// z, yaw, pitch, roll) with the preview's camera flight while it is held.
#pragma once
#include "document/spline_words.h"

namespace editor {

// Draws at the layout position of the panel being drawn and applies what was pressed. A
// spline never created gets an empty block (no keys, no parameters).
void spline_editor(SplineWords& spline);

}  // namespace editor
