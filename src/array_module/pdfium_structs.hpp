// The plain structs of PDFium's public C API (fpdfview.h) that the readers
// pass to its functions by pointer. PDFium's headers are not needed to build:
// its functions are called through addresses the Python side hands over,
// so these layouts are stated here once, as the API defines them.
#pragma once

namespace quorlex::array_module {

// PDFium's FS_RECTF.
struct FsRectF {
    float left;
    float top;
    float right;
    float bottom;
};

// PDFium's FS_MATRIX.
struct FsMatrix {
    float a;
    float b;
    float c;
    float d;
    float e;
    float f;
};

}  // namespace quorlex::array_module
