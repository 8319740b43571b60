// The state of the main frame: every value the start-up, the dispatch and the
// frame's settings give the program, under the names the rest of the program
// uses for them. Values that lower layers read as well live in shell() (core).
#pragma once

#include <array>
#include <string>

namespace lentiva {

// One recent pair (empty right name: a one-file entry).
struct RecentFile {
  std::string left;
  std::string right;
};

struct FrameState {
  // How the start-up names came (0 names, 1 web address, 2 "file:" address).
  int commandLineSource = 0;
  std::string downloadBaseUrl;
  std::string startAddress;  // the web address of a web start
  std::string rightFileName;
  std::string secondFileName;
  std::string leftFileName;
  std::string downloadPath;
  int downloadResult = 1;
  std::string userName;
  std::string password;
  std::string downloadFolder;
  int nMenuext = 0;

  // Program paths.
  std::string programFolder;
  std::string helpFilePath;
  std::string pageTemplatePath;
  std::string localPagePath;
  std::string cosimaPath;
  std::string webListFileName;
  std::string webPageFileName;

  // Frame and view state.
  int viewToolState = 0;
  int viewToolJustStarted = 0;
  int shiftKeyDown = 0;
  int singleImageMode = 0;
  int openGlWindowOpen = 0;
  int openGlQuadBuffer = 0;
  int viewFitMode = 0;
  int cursorHidden = 0;
  int imageModified = 0;
  int menuSwitchPending = 0;
  int multiJobMode = 0;  // Convert; 2 = SecondProcess
  std::string multiLotFilePath;
  std::string slideShowListPath;
  int openedFromBrowser = 0;
  int openedFromCommandLine = 0;
  int pairInTwoFolders = 0;
  int pageFlipViewerActive = 0;
  int swapOnLoad = 0;
  int toolbarSet = 0;  // 0 start, 1 single image, 2 stereo
  std::string FilePrefix;
  int leftLoaded = 0;   // the eyes' loaded flags until the slots take them over
  int rightLoaded = 0;
  int browserLabelEditing = 0;

  // Opening files and pairs.
  std::string pairBaseName;     // the pair's common name (question 2638)
  std::string leftFileFolder;   // folders of the last pair's files
  std::string rightFileFolder;
  int suppressHistoryUpdate = 0;  // the coming load came from the recent-file menu
  int slideShowEntryInterval = 0;
  int slideShowListMode = 0;
  // Options of the slide-show list open dialog (the view method is nSSType).
  int slideShowSwap = 0;
  int slideShowAutoStart = 1;
  int slideShowHideComment = 0;
  int imageListCategory = 1;
  int openPreviewOn = 0;  // "nOpenPreview"

  // Settings of the frame (named as stored).
  std::array<int, 9> Listview{0, 0, 160, 0, 0, 640, 0, 480, 160};
  std::string OpenFolder;
  std::string SaveFolder;
  int nFitSize = 0;
  int nSamnail = 0;
  int n3dsresize = 0;
  int nViewType = 4100;
  int nViewStyle = 4210;
  int nRename = 0;
  int nBoth = 0;
  int nILorder = 0, nILpich = 60, nIPdpi = 600, nIPwidht = 400;
  int nFrmStyle = 301;
  int nAutoCrop = 1;
  int TiffComp = 0;
  int nAutocolorswap = 0;
  int nMulprmgn = 10;
  int nClassic_card_position = 4, nCabinet_card_position = 10, nCrdStyle = 0, dwTxtcol2 = 0;
  int nJfilesave = 0;
  int showSavedHtml = 1, showSavedAnimatedGif = 1, showSavedJpeg = 0, showSavedPng = 0, showSavedGif = 0;
  int cloneBrushShape = 0, cloneBrushBorder = 50, cloneBrushSize = 20;
  int gridShown = 0, gridVerticalLines = 10, gridHorizontalLines = 10;
  int dwBGcol = 0xFFFF80;
  int NoghostRGB = 0;
  int nFsize = 5;
  int nAutoRegSet = 0;
  std::string CardTitle, CardAuthor, CardDescription;
  std::array<int, 10> TrimingSize{640, 480, 800, 600, 1024, 768, 1280, 1024, 1600, 1200};
  std::string Susie32Plugin;
  std::array<RecentFile, 5> recentFiles;
  std::array<int, 5> recentFileLayouts{0, 0, 0, 0, 0};
  int n3DSize = 2, n3DSizew = 0, n3DSizeh = 0;
  int pageFlipWidth = 0, pageFlipHeight = 0;
  int fullScreenWidth = 0, fullScreenHeight = 0;
  int n3DBpp = 1;
  int pageFlipBpp = 0;
  int nQuality = 70;
  int nTSize = 1;
  int nWaku = 5;
  int paneMargin = 5;
  int aspectKeep = 0, aspectX = 4, aspectY = 3;
  int nVidia = 1;
  int ExtraSize = 420;
  int phoneImageWidth = 88, phoneImageHeight = 220;  // portrait phone screens
  int nWinMax = 0;
  int nGmmar = 100, nContr = 0, nGmmab = 100, nContb = 0;
  int nSharpen = 0;
  int nSharpness = 30;
  int nUndoBC = 98;
  int nEdgedtc = 16;
  int nNopage = 0, GaibuHiki = 0;
  int SlideTime = 30;
  int comsetswap = 0;
  int startFormat = 0, startLayout = 0;
  int fullScreenKind = 0, quitOnEsc = 0;
  int alignStep = 4;
  int nSSin = 0, nSSType = 0;
  int navigatorShown = 0;
  int nWcent = 0;
  int nTrimress = 0;
  std::array<int, 3> nTrimresd{0, 640, 480};
  std::array<int, 2> nTgtSize{0, 300000};
  int nKantyo = 0;
  int n2action = 1;
  std::string Leftname = "_l", Rightname = "_r";
  std::string ToDir, ToDir2;
  std::array<std::string, 7> szRename;
  std::string GaibuFile;
  // The program that plays a played list's sound files; empty: lists play no sound.
  std::string SlideSoundPlayer;

  // The anaglyph weights list (the decoration lists live in core).
  std::array<int, 18> nOptang{1000, 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The frame's state (one per program).
FrameState& frame();

// Set by the command that deletes every setting just before it closes the
// frame; the close deletes them last of all.
int& deleteSettingsRequested();

// The fit or zoom command that shows newly opened (or pasted) pictures:
// "Ouvrir en taille normale" (2002), else in pair work the panorama fits
// (2174, 2186) of the fit mode, else the fit (2003).
int DisplayCommandAfterLoad(const FrameState& state);

}  // namespace lentiva
