// libtiff, loaded with the first TIFF read or written rather than with the
// program: the calls of the TIFF reader and writer, by libtiff's names
// without their "TIFF" prefix. Without libtiff, opening gives no file and the
// other calls do nothing.
#pragma once

#include <tiffio.h>

namespace lentiva::tiff {

TIFFOpenOptions* OpenOptionsAlloc();
void OpenOptionsFree(TIFFOpenOptions* options);
void OpenOptionsSetMaxSingleMemAlloc(TIFFOpenOptions* options, tmsize_t bytes);
void OpenOptionsSetErrorHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data);
void OpenOptionsSetWarningHandlerExtR(TIFFOpenOptions* options, TIFFErrorHandlerExtR handler, void* data);
TIFF* OpenExt(const char* path, const char* mode, TIFFOpenOptions* options);
TIFF* FdOpen(int fd, const char* name, const char* mode);
void Close(TIFF* tif);
int Flush(TIFF* tif);
TIFFSizeProc GetSizeProc(TIFF* tif);
thandle_t Clientdata(TIFF* tif);
int GetField(TIFF* tif, uint32_t tag, ...);
int GetFieldDefaulted(TIFF* tif, uint32_t tag, ...);
int SetField(TIFF* tif, uint32_t tag, ...);
int IsTiled(TIFF* tif);
tmsize_t StripSize(TIFF* tif);
uint64_t ScanlineSize64(TIFF* tif);
uint32_t ComputeStrip(TIFF* tif, uint32_t row, uint16_t sample);
uint32_t DefaultStripSize(TIFF* tif, uint32_t request);
tmsize_t ReadEncodedStrip(TIFF* tif, uint32_t strip, void* buffer, tmsize_t size);
tmsize_t WriteEncodedStrip(TIFF* tif, uint32_t strip, void* data, tmsize_t size);
int ReadRGBAImage(TIFF* tif, uint32_t width, uint32_t height, uint32_t* raster, int stop);
// libtiff's error message (its handler writes "module: message.").
void Error(const char* module, const char* message);

}  // namespace lentiva::tiff
