// The D3DX matrix functions, with their published definitions: row-major
// matrices acting on row vectors, left-handed coordinates, single precision.
#include <d3dx9.h>

#include <cmath>
#include <cstring>

namespace {

// Values are taken in reading order, row by row; with row vectors the translation therefore sits
// in a41, a42 and a43.
void setRows(D3DXMATRIX* out, float a11, float a12, float a13, float a14, float a21, float a22,
             float a23, float a24, float a31, float a32, float a33, float a34, float a41,
             float a42, float a43, float a44) {
    const float rows[4][4] = {{a11, a12, a13, a14},
                              {a21, a22, a23, a24},
                              {a31, a32, a33, a34},
                              {a41, a42, a43, a44}};
    // The sixteen floats are gathered first and written in one copy, so an argument computed from
    // *out is read before anything changes.
    std::memcpy(out->m, rows, sizeof rows);
}

D3DVECTOR sub(const D3DVECTOR& a, const D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Order matters: swapping a and b flips the sign. cross of the x axis and the y axis gives +z.
D3DVECTOR cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector stays zero rather than becoming NaN.
D3DVECTOR normalize(const D3DVECTOR& v) {
    const float len = std::sqrt(dot(v, v));
    // The test is exact, so it also catches tiny vectors whose squares underflow to zero.
    if (len == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {v.x / len, v.y / len, v.z / len};
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut) {
    setRows(pOut, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* pOut, FLOAT sx, FLOAT sy, FLOAT sz) {
    setRows(pOut, sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
    setRows(pOut, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
    return pOut;
}

// A quarter turn takes +y to +z: row two becomes (0, 0, 1, 0).
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT Angle) {
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    setRows(pOut, 1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return pOut;
}

// The minus sign sits in the first row here, so a quarter turn takes +z to +x.
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT Angle) {
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    setRows(pOut, c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return pOut;
}

// A quarter turn takes +x to +y.
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* pOut, FLOAT Angle) {
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    setRows(pOut, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return pOut;
}

// pOut may be either input: the product is formed aside first.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2) {
    float r[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // A row vector meets pM1 first, then pM2: scaling by 2 and then translating by 5 takes
            // x = 1 to 7, the reverse order to 12.
            r[i][j] = pM1->m[i][0] * pM2->m[0][j] + pM1->m[i][1] * pM2->m[1][j] +
                      pM1->m[i][2] * pM2->m[2][j] + pM1->m[i][3] * pM2->m[3][j];
        }
    }
    std::memcpy(pOut->m, r, sizeof r);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp) {
    const D3DVECTOR z = normalize(sub(*pAt, *pEye));
    // If the up vector is parallel to z, or eye and target coincide, x is zero and so is y.
    const D3DVECTOR x = normalize(cross(*pUp, z));
    // Needs no normalize: z and x are already perpendicular unit vectors.
    const D3DVECTOR y = cross(z, x);
    // The axes fill the columns, so multiplying a point takes its dot product with each; the last
    // row brings the eye to the origin. With the eye at (0, 0, -5) looking at the origin, the
    // origin lands at z = 5.
    setRows(pOut, x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -dot(x, *pEye),
            -dot(y, *pEye), -dot(z, *pEye), 1);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT Aspect,
                                              FLOAT zn, FLOAT zf) {
    // The cotangent of half the full vertical angle, in radians: a right angle gives 1.
    const float yScale = std::cos(fovy / 2) / std::sin(fovy / 2);
    const float xScale = yScale / Aspect;
    // w receives the view-space z, and dividing by it maps zn to 0 and zf to 1. For zn = 1 and zf
    // = 2 the terms are 2 and -2: z = 2 gives (4 - 2) / 2 = 1. zn and zf must differ.
    setRows(pOut, xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0,
            -zn * zf / (zf - zn), 0);
    return pOut;
}
