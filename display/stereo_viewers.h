// The full-screen stereo viewers of the page-flip setting: the W3D driver's
// page-flip viewer, the NVIDIA and 3D Vision side-by-side viewers (each runs
// until its window closes), and the OpenGL quad-buffer window that stays open
// over the frame. All draw through the one OpenGL back end.
#pragma once

#include <QImage>
#include <functional>
#include <string>

#include "core/packed_dib.h"
#include "display/viewer_input.h"
#include "platform/window_ref.h"

class QScreen;
class QWidget;

namespace lentiva {

class MainFrame;
class StereoGlWindow;
struct StereoPair;

// What a viewer needs of the frame.
struct ViewerContext {
  std::function<void(int id)> send;  // a command to the frame, run at once
  QScreen* screen = nullptr;         // null: the primary screen
  QWidget* frame = nullptr;          // the frame's window, none without a frame
};
ViewerContext FrameViewerContext(MainFrame& frame);

int RunPageFlipWindow(const ViewerContext& context, StereoPair& pair);
int RunNvidiaPageFlip(const ViewerContext& context);
// What the side-by-side viewers say when the pair's picture at the page-flip
// size (width x height per eye) cannot be made.
std::string PageFlipViewRefusedText(int width, int height);
int RunVision3d(const ViewerContext& context);

// Called once a viewer's window is shown (tests and screenshots drive and
// read the window through it); `input` is null for the OpenGL window.
using ViewerObserver = std::function<void(ViewerKind kind, StereoGlWindow& window, ViewerInputController* input)>;
void SetViewerObserver(ViewerObserver observer);
void NotifyViewerShown(ViewerKind kind, StereoGlWindow& window, ViewerInputController* input);
// Called where a full-screen viewer's start begins, before its OpenGL context
// is probed and its window shown, with the keys and closes already held for
// the viewer (tests block it, as a slow start would take its time).
using ViewerStartHook = std::function<void(ViewerKind kind)>;
void SetViewerStartHook(ViewerStartHook hook);

// The OpenGL window's texture side: 1 << nTSize << 10 with nTSize limited
// to 0..4, and no larger than the largest texture (when known, > 0).
int OpenGlTextureSide(int nTSize, int maxTextureSize);
// 0 without both eyes, or when an eye exceeds the texture and the user declines shrinking.
int ConfirmTextureSize(platform::WindowRef owner, const PackedDib* left, const PackedDib* right);
// A copy whose longer side is the texture side, or none when the image fits.
DibPtr ShrinkDibToTextureSize(const PackedDib* dib);

// The OpenGL viewer's state.
struct OpenGlViewerState {
  int helpShown = 0;
  int maxTextureSize = 1024;
  int glMaxScrollX = 0, glMaxScrollY = 0;
  int clientWidth = 0, clientHeight = 0;
  int imageWidth = 0, imageHeight = 0;
};
OpenGlViewerState& openGlViewer();

// The quads of one eye of the OpenGL window, from the shared state (zoom,
// scroll, alignment, panorama); updates the scroll values as the drawing does.
struct GlEye;
GlEye OpenGlEyeQuads(bool rightEye, int textureSlot);

// Opens the window over the frame's view (or full screen), with the eyes;
// 1, or 0 after a message.
int CreateOpenGlStereoWindow(MainFrame* frame, const PackedDib* left, const PackedDib* right);
void DestroyOpenGlWindow();
int UploadStereoTextures(const PackedDib* left, const PackedDib* right);
// WM_USER (1024) redraw, 1025 help, 1034 / 1035 automatic scroll.
void SendOpenGlMessage(int message);
StereoGlWindow* openGlWindow();

// Puts the viewers into the frame's full-screen commands.
void InstallStereoViewers();

}  // namespace lentiva
