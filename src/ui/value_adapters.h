// The value adapters of ui_value: each formats its stored value into the text buffer,
// parses it back (1 when the value changed; UI_NOT_PARSED, the value kept, for a text
// that is not one number, spaces around it aside), applies the mouse drag (consuming
// mouse_dx and clearing mouse_dy; 1 when the value changed) and gives the field width.
//
//   value_u8     unsigned byte    drag 1 per 4 pixels   0..255     width 32
//   value_u16    unsigned 16 bit  drag 1 per 4 pixels   0..65535   width 64
//   value_s32    signed 32 bit    drag 1 per pixel      unlimited  width 64
//   value_f16    16-bit float code, dragged through its representable numbers   width 64
//   value_float  float, dragged and typed through its 16-bit float code          width 64
//   value_name   32-byte name, at most 31 characters                             width 128
//   value_stage  9-byte texture-stage record as a stage expression               width 128
//
// Values kept in 32-bit words: value_f16_word edits a 16-bit float code held in a 32-bit
// word (animation amplitudes), value_float_word a float held as its bit pattern (spline
// keys); both behave as value_f16 and value_float.
#pragma once

int value_u8(void* data, int operation, char* text);
int value_u16(void* data, int operation, char* text);
int value_s32(void* data, int operation, char* text);
int value_f16(void* data, int operation, char* text);
int value_float(void* data, int operation, char* text);
int value_name(void* data, int operation, char* text);
int value_stage(void* data, int operation, char* text);
int value_f16_word(void* data, int operation, char* text);
int value_float_word(void* data, int operation, char* text);
