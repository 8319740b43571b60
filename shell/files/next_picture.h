// Walking through pictures: the next and previous picture of the folder (or
// of two folders), the timed slide show, slide-show lists played, extended,
// shortened and given alignment values, writing the shown pair's alignment
// back, and the browsing toggles (eye exchange, panorama, navigator, scroll).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "shell/base/frame_services.h"
#include "shell/base/menu_layout.h"

class QWidget;

namespace lentiva {

class CommandBus;
class UiPort;

// State of the stepping and of the lists, beside the frame's.
struct SlideShowState {
  int nextImageBusy = 0;      // a step is at work (the timer then retries shortly)
  int listEntryInterval = 0;  // fields of the entry read last
  int listEntrySwap = 0;
  int newEntryInterval = 30;  // interval written into appended entries
  int alignmentComputed = 0;  // an automatic alignment of the shown pair was made
  int geotagEditOpen = 0;
  std::string editSlideShowListPath;  // the list the edit commands change
  std::string listEntryComment;       // comment of the entry shown
};
SlideShowState& slideShow();

// The index move of a step (2069/2088 on, 2070/2089 back, 2074 on only for
// stereo files), wrapping; the count must be above 0.
int StepListIndex(int index, int count, int command, int category);
// The right folder's index (2074 leaves it).
int StepPartnerIndex(int index, int count, int command);

// One step through a folder's sorted names: stereo files (category other
// than 2) give the next file as `right`; pairs are formed by consecutive
// names, the index resting on the pair's right file. False for an empty list.
struct FolderStep {
  std::string left, right;
  int index = 0;
};
bool StepFolderList(const std::vector<std::string>& names, int index, int command, int category, FolderStep& out);

// Whether a web list entry names a file at all: its file-name part is not
// "", "." or "..".
bool WebEntryNamesAFile(const std::string& entry);
// The name a web list entry's download keeps in the download folder: its
// file-name part when an address of that name would keep it at the start
// (SavedDownloadName: a plain picture or list name); "" otherwise, and the
// download then takes the program's own name in its private folder.
std::string WebEntryFileName(const std::string& entry);
// The program's own name of an entry's download: `stem` with the entry's own
// extension when its name is kept (so that an MPO opens as an MPO), else
// with "URL".
std::string WebEntryOwnName(const std::string& entry, const std::string& stem);
// The address of the entry, percent-encoded.
std::string WebEntryUrl(const std::string& baseUrl, const std::string& entry);

// Downloads `url` into `localPath`, running its own event loop on the calling
// thread and giving up when `cancel` is raised (Esc); true when the file was
// fetched. The system part installs the
// real one; without one web entries fail.
using UrlDownloadFunction =
    std::function<bool(const std::string& url, const std::string& localPath, const std::atomic<bool>& cancel)>;
void SetUrlDownloadFunction(UrlDownloadFunction download);

// What the commands need beyond the frame (filled by parts that come later;
// each may stay empty).
struct NextPictureHooks {
  std::function<void()> uploadOpenGlTextures;           // shrink and upload both eyes
  std::function<void(int message)> sendOpenGlMessage;   // 1024 redraw, 1034/1035 scroll
  std::function<void()> showGeotag;                      // the geotag dialog follows (2248)
  std::function<void(QWidget* parent)> runListBuilder;   // 2158, the list builder of the batch tools
  // Starts the sound player without waiting; true when it started (empty:
  // platform::StartProgram).
  std::function<bool(const std::vector<std::string>& argv)> startProgram;
};
NextPictureHooks& nextPictureHooks();

class NextPictureCommands {
 public:
  struct Host {
    FrameServices& services;
    UiPort* ui = nullptr;
    std::function<void(bool vertical)> startPaneAutoScroll;  // the view's own scroll (2175, 2188)
    std::function<void(int ms)> armSlideTimer;
    std::function<std::string()> runOpenListDialog;                    // OPENSS; "" = Cancel
    std::function<std::string(const std::string& preset)> chooseListToEdit;  // OPENWRSS
    std::function<std::string(const std::string& name)> chooseDownloadFile;
  };
  explicit NextPictureCommands(Host host) : host_(std::move(host)) {}

  void Run(int id);

 private:
  void Step(int id);
  void RefreshFolder();
  bool LoadFromFolder(int id);
  bool LoadListEntry();
  bool LoadPairFiles(const std::string& left, const std::string& right);
  bool FinishLoad(bool swapOdd);
  void Tail(int id);
  // `taken`: the local file of the entry's other picture ("" for the first).
  bool Download(const std::string& entry, const std::string& tempName, const std::string& taken, std::string& local);
  void ToggleSlideShow();
  void OpenList();
  void PlayList();
  void PlayListSounds();
  void ChooseEditList();
  void AppendShown();
  void RemoveCurrent();
  void WriteAlignment();
  void WriteAlignmentToAll();
  void ExchangeEyes();
  void TogglePanorama();
  void AutoScroll(bool vertical);
  bool AskToSaveModified();
  void ShowCommentTitle();
  bool EditingPlayedList() const;

  Host host_;
};

// Sets the handlers of these commands on `bus` and the window's timer 1 (a
// QTimer child of the window named "slideShowTimer": each tick steps the show,
// a tick during a step retries after 100 ms, an entry's own interval sets the
// next period, and a tick after the show stopped ends the timer and puts the
// title back). `host` comes with what the window gives; the slide timer, the
// list dialog and the download file choice are added here.
void InstallNextPictureCommands(QWidget& window, CommandBus& bus, NextPictureCommands::Host host);

}  // namespace lentiva
