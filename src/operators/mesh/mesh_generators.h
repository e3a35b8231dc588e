// The primitive generators: a tessellated unit plane whose topology declares which border
// vertices coincide, and a capped cylinder built from rings.
#pragma once
#include "operators/mesh/mesh.h"

// Plane topology bits (the "Topology" choice values are combinations of them).
enum PlaneTopology : int {
    kTubeX = 1,
    kTubeY = 2,
    kFanX0 = 4,
    kFanX1 = 8,
    kFanY0 = 16,
    kFanY1 = 32,
};

// Cylinder "Mode" flag bits; the ring construction reads Smooth, SideAlign and FlatUv.
enum CylinderFlags : int {
    kCylTop = 0x01,
    kCylBottom = 0x02,
    kCylSides = 0x04,
    kCylSmooth = 0x08,
    kCylSideAlign = 0x10,
    kCylFlatUv = 0x20,
};

// cells_x × cells_y cells (0 counts as 1) over [0,1]², texture coordinates equal to x, y.
void mesh_plane(Mesh& out, int cells_x, int cells_y, int topology);

// Writes one ring of `segments` segments at height y starting at vertex `first` (which
// must have room: segments + 1 vertices with kCylSmooth, 2·segments without). Returns
// the number of vertices written.
int32_t mesh_ring(Mesh& mesh, int32_t first, float y, float v, int segments, int flags);

// Radius 1, y from -1 to 1, axis Y. Segments below 3 become 3, rings below 1 become 1;
// with none of Top, Bottom and Sides set all three are built.
void mesh_cylinder(Mesh& out, int segments, int rings, int flags);
