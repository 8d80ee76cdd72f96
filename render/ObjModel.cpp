/*
 * Reads a text mesh into an ObjModel: each vertex line appends a position, and each face line
 * appends its three corner positions to a flat triangle list. LoadObjModel opens a fixed file name
 * relative to the working directory and hands the stream to ReadObjModel, which works on any
 * istream.
 */
#include "render/ObjModel.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

void LoadObjModel(ObjModel& model) {
    std::ifstream file("vidozor.obj");
    // A missing file leaves the model untouched, so a fresh model stays empty.
    if (!file.is_open()) {
        std::cerr << "Unable to open file";
        return;
    }
    ReadObjModel(file, model);
}

void ReadObjModel(std::istream& input, ObjModel& model) {
    bool reportedBadFace = false;
    std::string line;
    while (std::getline(input, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string keyword;
        if (line[0] == 'v') {
            DirectX::XMFLOAT3 position{0.0f, 0.0f, 0.0f};
            fields >> keyword >> position.x >> position.y >> position.z;
            model.positions.push_back(position);
        } else if (line[0] == 'f') {
            long a = 0, b = 0, c = 0;
            fields >> keyword >> a >> b >> c;
            // Indices count the vertex lines read so far, from 1; a face that points
            // anywhere else is dropped rather than read out of bounds.
            const auto count = static_cast<long>(model.positions.size());
            auto valid = [count](long index) { return index >= 1 && index <= count; };
            if (fields.fail() || !valid(a) || !valid(b) || !valid(c)) {
                if (!reportedBadFace) {
                    std::cerr << "Skipping face with an invalid vertex index: " << line
                              << std::endl;
                    reportedBadFace = true;
                }
                continue;
            }
            // Corners go in reverse order, c then b then a, flipping the winding: "f 1 2 3"
            // appends positions[2], positions[1], positions[0].
            model.triangleVertices.push_back(model.positions[c - 1]);
            model.triangleVertices.push_back(model.positions[b - 1]);
            model.triangleVertices.push_back(model.positions[a - 1]);
        }
    }
}
