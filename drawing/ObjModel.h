#pragma once
// The video mesh: a Wavefront OBJ subset of vertex lines and three-index faces.

#include <istream>
#include <vector>

#include "drawing/toolkit/SimpleMath.h"

struct ObjModel {
    std::vector<DirectX::XMFLOAT3> positions;
    std::vector<DirectX::XMFLOAT3> triangleVertices;
};

// Reads "vidozor.obj" from the working directory; an unreadable file leaves both lists empty.
void LoadObjModel(ObjModel& model);
// The reader itself, for any stream.
void ReadObjModel(std::istream& input, ObjModel& model);
