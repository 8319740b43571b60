/*
 * Loads libtiff at run time and forwards calls to it through a table of function pointers. The
 * first wrapper to run triggers the load, and the outcome, table or null, is kept for the rest of
 * the process. The option, open and error wrappers test for null, so they can run without the
 * library. The wrappers that take a TIFF use the table unchecked, so they must be given a handle
 * that OpenExt or FdOpen returned.
 */
#include "formats/tiff_library.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace lentiva::tiff {
namespace {

// The types come from the declarations in tiffio.h. decltype does not evaluate its operand, so
// naming the functions here creates no link dependency on libtiff.
struct Calls {
  decltype(&TIFFOpenOptionsAlloc) openOptionsAlloc;
  decltype(&TIFFOpenOptionsFree) openOptionsFree;
  decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) setMaxSingleMemAlloc;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) setErrorHandler;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) setWarningHandler;
  decltype(&TIFFOpenExt) openExt;
  decltype(&TIFFFdOpen) fdOpen;
  decltype(&TIFFClose) close;
  decltype(&TIFFFlush) flush;
  decltype(&TIFFGetSizeProc) getSizeProc;
  decltype(&TIFFClientdata) clientdata;
  // The va_list forms are held because a variadic wrapper cannot pass its own "..." on to another
  // variadic function.
  decltype(&TIFFVGetField) vGetField;
  decltype(&TIFFVGetFieldDefaulted) vGetFieldDefaulted;
  decltype(&TIFFVSetField) vSetField;
  decltype(&TIFFIsTiled) isTiled;
  decltype(&TIFFStripSize) stripSize;
  decltype(&TIFFScanlineSize64) scanlineSize64;
  decltype(&TIFFComputeStrip) computeStrip;
  decltype(&TIFFDefaultStripSize) defaultStripSize;
  decltype(&TIFFReadEncodedStrip) readEncodedStrip;
  decltype(&TIFFWriteEncodedStrip) writeEncodedStrip;
  decltype(&TIFFReadRGBAImage) readRGBAImage;
  decltype(&TIFFError) error;
};

// F is deduced from the field, so the cast follows the header's signature. The compiler cannot
// check that the name string belongs to that field: a mismatched pair would resolve and then call
// the wrong function.
template <typename F>
bool Resolve(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(library, name));
  return f != nullptr;
}

// Every call resolved, or none (null).
const Calls* Library() {
  // Initialisation of a local static runs once, even with several threads arriving together. A
  // failure is remembered too: a libtiff installed later is not seen until the program restarts.
  static const Calls* const calls = []() -> const Calls* {
    // RTLD_NOW makes unresolved symbols fail here, where null can be returned, instead of at a
    // later call. RTLD_LOCAL keeps libtiff's symbols from satisfying other libraries' lookups.
    void* library = dlopen("libtiff.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    // Static because the returned pointer outlives this lambda.
    static Calls c;
    // The chain stops at the first missing name, so a libtiff lacking a single one of these
    // functions counts as absent.
    const bool all =
        Resolve(library, "TIFFOpenOptionsAlloc", c.openOptionsAlloc) &&
        Resolve(library, "TIFFOpenOptionsFree", c.openOptionsFree) &&
        Resolve(library, "TIFFOpenOptionsSetMaxSingleMemAlloc", c.setMaxSingleMemAlloc) &&
        Resolve(library, "TIFFOpenOptionsSetErrorHandlerExtR", c.setErrorHandler) &&
        Resolve(library, "TIFFOpenOptionsSetWarningHandlerExtR", c.setWarningHandler) &&
        Resolve(library, "TIFFOpenExt", c.openExt) && Resolve(library, "TIFFFdOpen", c.fdOpen) &&
        Resolve(library, "TIFFClose", c.close) && Resolve(library, "TIFFFlush", c.flush) &&
        Resolve(library, "TIFFGetSizeProc", c.getSizeProc) && Resolve(library, "TIFFClientdata", c.clientdata) &&
        Resolve(library, "TIFFVGetField", c.vGetField) &&
        Resolve(library, "TIFFVGetFieldDefaulted", c.vGetFieldDefaulted) &&
        Resolve(library, "TIFFVSetField", c.vSetField) && Resolve(library, "TIFFIsTiled", c.isTiled) &&
        Resolve(library, "TIFFStripSize", c.stripSize) && Resolve(library, "TIFFScanlineSize64", c.scanlineSize64) &&
        Resolve(library, "TIFFComputeStrip", c.computeStrip) &&
        Resolve(library, "TIFFDefaultStripSize", c.defaultStripSize) &&
        Resolve(library, "TIFFReadEncodedStrip", c.readEncodedStrip) &&
        Resolve(library, "TIFFWriteEncodedStrip", c.writeEncodedStrip) &&
        Resolve(library, "TIFFReadRGBAImage", c.readRGBAImage) && Resolve(library, "TIFFError", c.error);
    // The library handle stays open on purpose, since the table points into its code.
    if (all) return &c;
    // Pointers already resolved dangle after this, but the null result keeps the table out of
    // reach.
    dlclose(library);
    return nullptr;
  }();
  return calls;
}

}  // namespace

TIFFOpenOptions* OpenOptionsAlloc() { return Library() ? Library()->openOptionsAlloc() : nullptr; }
void OpenOptionsFree(TIFFOpenOptions* options) {
  if (Library()) Library()->openOptionsFree(options);
}
void OpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options, tmsize_t bytes) {
  if (Library()) Library()->setMaxSingleMemAlloc(options, bytes);
}
void OpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data) {
  if (Library()) Library()->setErrorHandler(options, handler, data);
}
void OpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data) {
  if (Library()) Library()->setWarningHandler(options, handler, data);
}
// Null means either that libtiff is absent or that it could not open the file.
TIFF* OpenExt(const char* path, const char* mode, TIFFOpenOptions* options) {
  return Library() ? Library()->openExt(path, mode, options) : nullptr;
}
// Without libtiff the descriptor is left untouched, still open and still the caller's.
TIFF* FdOpen(int fd, const char* name, const char* mode) {
  return Library() ? Library()->fdOpen(fd, name, mode) : nullptr;
}
// A TIFF exists only when libtiff does: the calls on one need no check.
void Close(TIFF* tif) { Library()->close(tif); }
int Flush(TIFF* tif) { return Library()->flush(tif); }
TIFFSizeProc GetSizeProc(TIFF* tif) { return Library()->getSizeProc(tif); }
thandle_t Clientdata(TIFF* tif) { return Library()->clientdata(tif); }
// The compiler checks nothing after the tag: each argument must be a pointer to the exact type
// libtiff stores for that tag, or the write lands on the wrong number of bytes.
int GetField(TIFF* tif, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  const int status = Library()->vGetField(tif, tag, ap);
  va_end(ap);
  return status;
}
int GetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  const int status = Library()->vGetFieldDefaulted(tif, tag, ap);
  va_end(ap);
  return status;
}
// Values arrive after the default promotions, a uint16_t as int and a float as double, which is
// how libtiff takes them from the list.
int SetField(TIFF* tif, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  const int status = Library()->vSetField(tif, tag, ap);
  va_end(ap);
  return status;
}
int IsTiled(TIFF* tif) { return Library()->isTiled(tif); }
tmsize_t StripSize(TIFF* tif) { return Library()->stripSize(tif); }
uint64_t ScanlineSize64(TIFF* tif) { return Library()->scanlineSize64(tif); }
uint32_t ComputeStrip(TIFF* tif, uint32_t row, uint16_t sample) { return Library()->computeStrip(tif, row, sample); }
uint32_t DefaultStripSize(TIFF* tif, uint32_t request) { return Library()->defaultStripSize(tif, request); }
tmsize_t ReadEncodedStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size) {
  return Library()->readEncodedStrip(tif, strip, buffer, size);
}
tmsize_t WriteEncodedStrip(TIFF* tif, uint32_t strip, void* data, tmsize_t size) {
  return Library()->writeEncodedStrip(tif, strip, data, size);
}
int ReadRGBAImage(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster, int stop) {
  return Library()->readRGBAImage(tif, width, height, raster, stop);
}
// The message travels as an argument of "%s", not as the format, so a percent sign in a file name
// is printed as it stands.
void Error(const char* module, const char* message) {
  if (Library())
    Library()->error(module, "%s", message);
  else
    std::fprintf(stderr, "%s: %s.\n", module, message);
}

}  // namespace lentiva::tiff
