/*
 * Turns a device result code into a short English message; any code not listed here, failure or
 * not, gives the generic unknown-error text.
 */
#include "platform/gfx/d3d_types.h"

namespace gfx {

const char* result_text(Result r) {
    switch (r) {
    case D3D_OK: return "No error";
    case D3DERR_DEVICELOST: return "Device lost";
    case D3DERR_DEVICENOTRESET: return "Device not reset";
    case D3DERR_NOTAVAILABLE: return "Not available";
    case D3DERR_INVALIDCALL: return "Invalid call";
    case D3DERR_OUTOFVIDEOMEMORY: return "Out of video memory";
    case E_OUTOFMEMORY: return "Ran out of memory";
    case D3DERR_DRIVERINTERNALERROR: return "Driver internal error";
    default: return "Unknown error";
    }
}

}  // namespace gfx
