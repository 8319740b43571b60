// Splitting, turning and joining JPEG files without decoding them, so the DCT
// coefficients of the image data are kept bit for bit: the split reads the
// coefficients once in process and writes both halves from them; turning and
// joining are runs of jpegtran (rotation, canvas extension, drop).
// Each output is written under a temporary name in its folder and renamed
// over the target only when jpegtran succeeded and the result reads as a JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/progress.h"
#include "core/status.h"
#include "formats/jpeg_writer.h"

namespace lentiva {

// The header read last by ReadJpegHeaderInfo on this thread; all 0 before each read.
int32_t& jpegHeaderWidth();
int32_t& jpegHeaderHeight();
int32_t& jpegHeaderMaxHSampling();
int32_t& jpegHeaderMaxVSampling();
int32_t& jpegHeaderProgressive();

// What the lossless operations read of their caller: the lossless wizard's
// "copy all markers" check box (every jpegtran run then gets "-copy all", the
// split keeps every marker, and each output a new Exif thumbnail), and how
// those thumbnails are encoded, report their progress (none: not shown) and
// hand on their messages as they arise, to be shown without an owner (none:
// dropped).
struct LosslessParams {
  bool copyMarkers = false;
  JpegEncodeParams jpeg{};
  ProgressStop* progress = nullptr;
  StatusSink* unowned = nullptr;
};

// 1 when the header was read, 0 when the file cannot be opened or holds no
// readable JPEG header.
int ReadJpegHeaderInfo(const std::string& path);

// The column step of the lossless crops: 16 pixels, or the MCU width when
// that is wider (32 for 4:1:1), so that crop offsets fall on MCU edges.
int LosslessColumnStep(int maxHSampling);

// Each operation below takes an optional `failure`: when it fails for a cause
// outside the picture, it receives that cause for the user, the door's reason
// for a file it refused or could not write ("path : reason"), the missing
// jpegtran ("Programme introuvable : jpegtran") or a jpegtran run that failed
// (JpegtranFailureText); it stays empty when the picture itself could not be
// turned, cut or joined in process.

// 1 when both halves were written. swap puts the left half into the second
// output. The halves land together or not at all.
int SplitSideBySideJpegLossless(const std::string& source, const std::string& firstOutput,
                                const std::string& secondOutput, int swap, const LosslessParams& params,
                                std::string* failure = nullptr);
// kind 0 = 90°, 1 = 180°, 2 = 270°, 3 = by the Exif orientation. 1 when written.
int RotateJpegLossless(const std::string& source, const std::string& destination, int kind,
                       const LosslessParams& params, std::string* failure = nullptr);
// order 0: A on the left; otherwise B on the left. Both halves take the
// common width and height. 0 when the sampling factors differ or a run fails.
int JoinSideBySideJpegLossless(const std::string& output, const std::string& imageA, const std::string& imageB,
                               int order, const LosslessParams& params, std::string* failure = nullptr);
// The same join with each half keeping its own width.
int JoinSideBySideJpegLosslessOwnWidths(const std::string& output, const std::string& left,
                                        const std::string& right, const LosslessParams& params,
                                        std::string* failure = nullptr);

// What a jpegtran run that exited with `exitCode` says: the code and the
// first line of its error output ("jpegtran a échoué (code de sortie 1) :
// Not a JPEG file: starts with 0x00 0x00").
std::string JpegtranFailureText(int exitCode, const std::string& firstErrorLine);

// The jpegtran argument vector for one run: "jpegtran", ["-copy" "all" when
// copyAll], the options, "-outfile" output, input.
std::vector<std::string> JpegtranArguments(const std::vector<std::string>& options, const std::string& input,
                                           const std::string& output, bool copyAll);

}  // namespace lentiva
