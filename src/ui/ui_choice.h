// Choice buttons: a button that shows the named value of the masked bits of a byte.
// Pressing it with two choices switches to the other one; with more, it lists them in
// the "Select" popup, in as many columns as its height needs to show them all; it stays
// open until Escape hides it.
#pragma once
#include "document/param_descriptor.h"

#include <cstdint>

// descriptor: a choice row (label, mask in def, choices ended by a null label). owner is
// what the popup belongs to (ui_forget(owner) empties it). True when the byte changed.
bool ui_choice(uint8_t* value, void* owner, const ParamDescriptor* descriptor);

// The "Select" popup's body (user_data = owner, panel data = the byte, descriptor).
void ui_select_panel(void* owner, int mode, int unused);
