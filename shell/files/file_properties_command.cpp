// The file-properties command of the main window.
#include "shell/files/file_properties_command.h"

#include "formats/file_properties.h"
#include "formats/image_comment.h"
#include "formats/jpeg_reader.h"
#include "shell/state/pair_records.h"
#include "shell/state/ui_progress.h"

namespace lentiva {
namespace {

// A local static is built on first use, so a runner can be installed at any time without depending
// on start-up order.
FilePropertiesRunner& runner() {
  static FilePropertiesRunner run = [](QWidget* parent, const FilePropertiesContent& content) {
    return RunFilePropertiesDialog(parent, content);
  };
  return run;
}

}  // namespace

// The caller can hand the returned runner back to restore it. An empty function must not be
// installed, since calling it throws.
FilePropertiesRunner SetFilePropertiesRunner(FilePropertiesRunner run) {
  FilePropertiesRunner previous = std::move(runner());
  runner() = std::move(run);
  return previous;
}

void RunFilePropertiesCommand(QWidget* parent) {
  const ImageSlot* left = pairRecords().stereoPair.left;
  if (!left || !left->loaded) return;
  ScopedUiProgressTarget silent(UiProgressTarget::Silent);
  // Must run before the content is built, which takes the path text and rows from shared state.
  ReadFileProperties(left->path, left->image.get(), left->sourceType, left->sourceBitCount, left->sourceWidth,
                     left->sourceHeight, left->comment, left->dasImageOffset);
  // The left file's comment is the shown picture's from now on (a list entry appended next takes it).
  imageComment() = left->comment;
  DibPtr thumbnail = LoadExifThumbnailAsDib(left->path, UiProgress());
  // The content holds a bare pointer to the thumbnail, valid only until this function returns, so
  // a runner must not keep it.
  FilePropertiesContent content{propertyPathText(), left->comment, filePropertyRows(), thumbnail.get()};
  runner()(parent, content);
}

void InstallFilePropertiesCommand(CommandBus& bus, QWidget* parent) {
  // The parent is captured as a plain pointer and must outlive the handler.
  bus.SetOwnerHandler(CommandOwner::FileProperties, [parent](int id, intptr_t) {
    if (id == kFilePropertiesCommand) RunFilePropertiesCommand(parent);
  });
}

}  // namespace lentiva
