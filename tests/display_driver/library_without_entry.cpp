// A library named "W3D_DD.so" that loads but has no W3D_DDFillFunctions: the
// driver client must say that the entry is missing.
extern "C" int NotTheW3dEntry() { return 0; }
