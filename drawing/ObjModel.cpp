#include "drawing/ObjModel.h"

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "win32/Kernel.h"

namespace {

// One coordinate of a vertex line. A missing one stays 0 (a two-number texture line);
// one that is there but is no finite number (nan, inf, out of range, not a number at
// all) is kept as NaN, which marks the vertex as unusable for faces.
float ReadCoordinate(std::istream& fields) {
    std::string token;
    if (!(fields >> token)) return 0.0f;
    const char* first = token.data();
    const char* const last = first + token.size();
    if (first != last && *first == '+') ++first;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::numeric_limits<float>::quiet_NaN();
    return value;
}

bool IsFinite(const DirectX::XMFLOAT3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

void ReadObjLine(const std::string& line, ObjModel& model, bool& reportedBadFace) {
    if (line.empty()) return;
    std::istringstream fields(line);
    std::string keyword;
    if (line[0] == 'v') {
        fields >> keyword;
        DirectX::XMFLOAT3 position{0.0f, 0.0f, 0.0f};
        position.x = ReadCoordinate(fields);
        position.y = ReadCoordinate(fields);
        position.z = ReadCoordinate(fields);
        model.positions.push_back(position);
    } else if (line[0] == 'f') {
        long a = 0, b = 0, c = 0;
        fields >> keyword >> a >> b >> c;
        // Indices count the vertex lines read so far, from 1; a face that points
        // anywhere else, or at a vertex without finite coordinates, is dropped rather
        // than read out of bounds or drawn from a vertex that is nowhere.
        const auto count = static_cast<long>(model.positions.size());
        auto usable = [&model, count](long index) {
            return index >= 1 && index <= count && IsFinite(model.positions[index - 1]);
        };
        if (fields.fail() || !usable(a) || !usable(b) || !usable(c)) {
            if (!reportedBadFace) {
                std::cerr << "Skipping face with an invalid vertex index: " << line << std::endl;
                reportedBadFace = true;
            }
            return;
        }
        model.triangleVertices.push_back(model.positions[c - 1]);
        model.triangleVertices.push_back(model.positions[b - 1]);
        model.triangleVertices.push_back(model.positions[a - 1]);
    }
}

}  // namespace

void LoadObjModel(ObjModel& model) {
    // Only a regular file is read: a FIFO in its place would hold the start-up for good.
    std::vector<BYTE> bytes;
    if (!ReadRegularFile("vidozor.obj", bytes)) {
        std::cerr << "Unable to open file";
        return;
    }
    std::istringstream file(std::string(bytes.begin(), bytes.end()));
    ReadObjModel(file, model);
}

void ReadObjModel(std::istream& input, ObjModel& model) {
    bool reportedBadFace = false;
    // Lines end at LF, CRLF or a lone CR: each LF-ended chunk is split again at CR.
    std::string chunk;
    std::string line;
    while (std::getline(input, chunk)) {
        std::istringstream pieces(chunk);
        while (std::getline(pieces, line, '\r')) ReadObjLine(line, model, reportedBadFace);
    }
}
