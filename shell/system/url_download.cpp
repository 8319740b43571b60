#include "shell/system/url_download.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStorageInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "core/settings.h"
#include "platform/file_door.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/system/network_library.h"
#include "shell/system/secret_store.h"

namespace lentiva {
namespace {

constexpr int kAttempts = 4;
// One turn of the event loop writes at most this much, so that the window
// (and its "Arrêter") answers however fast the bytes come; Qt keeps at most
// kReplyBuffer unread and stops reading the socket meanwhile.
constexpr qint64 kSliceBytes = 256 * 1024;
constexpr qint64 kReplyBuffer = 1024 * 1024;
constexpr int kDefaultLimitMiB = 2048;
constexpr int kMaxLimitMiB = 1024 * 1024;
constexpr const char* kUserAgent = "Mozilla/4.6 [ja] (WinNT; I)";

// The validator of the last complete or partial answer per address, so that a
// resume asks the server to send the whole file when it changed meanwhile.
std::map<std::string, QByteArray>& Validators() {
  static std::map<std::string, QByteArray> table;
  return table;
}

// True when something (of any kind) is at `path`, links not followed.
bool SomethingAt(const std::string& path) {
  QFileInfo info(QString::fromStdString(path));
  return info.exists() || info.isSymLink();
}

// Without a wait dialog the progress is a dark grey bar, 3 pixels a percent,
// in the first part of the status bar; -1 clears it.
void ShowStatusBarProgress(int percent) {
  auto* label = qobject_cast<QLabel*>(platform::ToWidget(shell().statusWindow));
  if (!label) return;
  if (percent < 0) {
    label->clear();
    return;
  }
  int h = std::max(1, label->height() - 5);
  QPixmap bar(std::max(1, percent * 3), h);
  bar.fill(Qt::darkGray);
  label->setPixmap(bar);
  label->repaint();
}

// A size for the user: in Mo from one Mo on, else in Ko; `up` rounds a size
// above a bound up, so that it never reads as the bound itself.
std::string SizeText(int64_t bytes, bool up = false) {
  const int64_t unit = bytes >= 1024 * 1024 ? 1024 * 1024 : 1024;
  const int64_t whole = bytes / unit + (up && bytes % unit ? 1 : 0);
  return std::to_string(whole) + (unit == 1024 ? " Ko" : " Mo");
}

void ShowDownloadFailure(QWidget* owner, const std::string& message) {
  platform::MessageBox(platform::ToWindowRef(owner), message, "Téléchargement", platform::MB_OK | platform::MB_ICONWARNING);
}

}  // namespace

ContentRange ParseContentRange(const std::string& value) {
  ContentRange r;
  std::string v;
  for (char c : value) v += char(std::tolower(static_cast<unsigned char>(c)));
  size_t pos = v.find_first_not_of(' ');
  if (pos == std::string::npos || v.compare(pos, 5, "bytes") != 0) return r;
  const char* p = v.c_str() + pos + 5;
  while (*p == ' ') ++p;
  char* end = nullptr;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return r;
  r.first = std::strtoll(p, &end, 10);
  if (*end != '-') return r;
  p = end + 1;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return r;
  r.last = std::strtoll(p, &end, 10);
  if (*end != '/') return r;
  p = end + 1;
  if (*p == '*') {
    r.complete = -1;
  } else {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return r;
    r.complete = std::strtoll(p, &end, 10);
  }
  r.present = r.last >= r.first;
  return r;
}

int64_t DownloadLimit(const std::string& path, const std::function<int64_t(const std::string& folder)>& freeSpace) {
  int mib = ReadSettingInt("DownloadLimitMB");
  if (mib <= 0) mib = kDefaultLimitMiB;
  int64_t limit = int64_t(std::min(mib, kMaxLimitMiB)) * 1024 * 1024;
  const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
  int64_t available = -1;
  if (freeSpace) {
    available = freeSpace(folder.toStdString());
  } else {
    QStorageInfo storage(folder);
    if (storage.isValid()) available = storage.bytesAvailable();
  }
  if (available >= 0) limit = std::min(limit, available);
  return limit;
}

int DownloadPercent(int64_t received, int64_t expectedLength) {
  double divisor = expectedLength > 0 ? double(expectedLength) * 0.02 : 1024.0;
  int64_t steps = int64_t(double(received) / divisor + 0.5);
  int64_t percent = 2 * steps;
  return int(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}

UrlDownload::UrlDownload(std::string address, std::string path, DownloadHooks hooks)
    : address_(std::move(address)), path_(std::move(path)), hooks_(std::move(hooks)),
      user_(&ownUser_), password_(&ownPassword_) {}

UrlDownload::~UrlDownload() {
  onFinished = nullptr;
  Stop();
}

void UrlDownload::SetCredentials(std::string* user, std::string* password) {
  user_ = user ? user : &ownUser_;
  password_ = password ? password : &ownPassword_;
}

void UrlDownload::Start() {
  if (running_) return;
  running_ = true;
  result_ = 1;
  attempt_ = 0;
  useAuthorization_ = false;
  lastPercent_ = -1;
  partial_ = std::make_unique<platform::PartialDownload>(path_);
  writing_ = false;
  restart_ = false;
  targetExisted_ = SomethingAt(path_);
  lastFailure_.clear();
  if (hooks_.progress) hooks_.progress(address_, 0);
  // What stands at the path decides before anything is fetched: a folder, a
  // FIFO or a file the user did not agree to lose is never replaced.
  const platform::FileStatus may = platform::MayReplace(
      path_, replaceExisting_ ? platform::Existing::Agreed : platform::Existing::IfWrittenHere);
  if (!may) {
    network_ = std::make_unique<QObject>();
    QTimer::singleShot(0, network_.get(), [this, may] {
      if (running_) Fail("Le téléchargement de " + address_ + " est impossible : " + may.Text(), true);
    });
    return;
  }
  if (!Network()) {
    // Without the network module nothing can be fetched: the end comes from
    // the event loop as any other.
    network_ = std::make_unique<QObject>();
    const bool noMemory = NetworkLoadOutcome() == platform::ModuleResult::OutOfMemory;
    QTimer::singleShot(0, network_.get(), [this, noMemory] {
      if (!running_) return;
      if (noMemory)
        Fail("Le téléchargement de " + address_ + " est impossible : la mémoire ne suffit pas pour charger le "
             "module réseau du programme.", false);
      else
        Fail("Le téléchargement de " + address_ + " est impossible : le module réseau du programme "
             "est absent ou refusé.", false);
    });
    return;
  }
  network_.reset(Network()->newHttpClient());
  if (!network_) {
    network_ = std::make_unique<QObject>();
    QTimer::singleShot(0, network_.get(), [this] {
      if (running_) Fail("Le téléchargement de " + address_ + " est impossible : le module réseau a échoué.", false);
    });
    return;
  }
  StartAttempt();
}

void UrlDownload::Drop() {
  if (reply_) {
    reply_->disconnect();
    Network()->abort(reply_);
    reply_->deleteLater();
  }
  reply_ = nullptr;
  if (partial_) partial_->Keep();
  writing_ = false;
}

void UrlDownload::Stop() {
  if (!running_) return;
  Drop();  // the partial file stays for a later resume
  running_ = false;
  result_ = 1;
}

void UrlDownload::StartAttempt() {
  // Only the program's own partial file is ever resumed.
  existingSize_ = restart_ ? 0 : int64_t(partial_->ResumableSize());
  restart_ = false;
  if (partial_->Busy()) {
    // Another download of this file is writing its partial file: neither is disturbed.
    const std::string why = platform::FileStatus::Refused(platform::Refusal::Busy, path_).Text();
    QTimer::singleShot(0, network_.get(), [this, why] {
      if (running_) GiveUp(why);
    });
    return;
  }
  expectedLength_ = -1;
  rangeComplete_ = -1;
  received_ = 0;
  headersSeen_ = false;
  bodyRefused_ = false;
  HttpGetRequest request;
  request.url = QString::fromStdString(address_);
  request.userAgent = kUserAgent;
  request.rawHeaders = {{"Accept", "*/*"},
                        // The body is written as it arrives, so it must come as stored.
                        {"Accept-Encoding", "identity"}};
  if (existingSize_ > 0) {
    request.rawHeaders.append({"Range", "bytes=" + QByteArray::number(qint64(existingSize_)) + "-"});
    auto known = Validators().find(address_);
    if (known != Validators().end()) request.rawHeaders.append({"If-Range", known->second});
  }
  if (useAuthorization_) {
    QByteArray token = QByteArray::fromStdString(*user_ + ":" + *password_).toBase64();
    request.rawHeaders.append({"Authorization", "Basic " + token});
  }
  request.transferTimeoutMs = 60000;
  request.readBufferSize = kReplyBuffer;
  sliceQueued_ = false;
  reply_ = Network()->httpGet(network_.get(), request, [this] { OnFinished(); });
  QIODevice* reply = reply_;
  if (!reply) {
    // No request, so no end will come from it: the end comes from the event loop.
    QTimer::singleShot(0, network_.get(), [this] {
      if (running_ && !reply_)
        Fail("Le téléchargement de " + address_ + " est arrêté : le module réseau n'a pas pu faire la requête.",
             true);
    });
    return;
  }
  QObject::connect(reply, &QIODevice::readyRead, reply, [this] { OnData(); });
}

void UrlDownload::OnHeaders() {
  headersSeen_ = true;
  const NetworkLibrary& net = *Network();
  int status = net.httpStatus(reply_).toInt();
  if (status < 200 || status > 299) {
    bodyRefused_ = true;
    return;
  }
  bool lengthKnown = net.hasHeader(reply_, "Content-Length");
  expectedLength_ = lengthKnown ? net.header(reply_, "Content-Length").trimmed().toLongLong(&lengthKnown) : -1;
  if (!lengthKnown || expectedLength_ < 0) expectedLength_ = -1;  // no length: the bound below holds
  limit_ = DownloadLimit(path_, hooks_.freeSpace);
  QByteArray validator = net.header(reply_, "ETag");
  if (validator.isEmpty()) validator = net.header(reply_, "Last-Modified");
  if (!validator.isEmpty()) Validators()[address_] = validator;
  ContentRange range;
  if (status == 206 || net.hasHeader(reply_, "Content-Range")) {
    range = ParseContentRange(net.header(reply_, "Content-Range").toStdString());
    // A range that does not continue the partial file (or one not asked
    // for that does not start the file) is never appended: the next attempt
    // asks for the whole file.
    if (!range.present || range.first != existingSize_) {
      lastFailure_ = !range.present ? "le serveur envoie une plage illisible."
                     : existingSize_ == 0
                         ? "le serveur envoie une partie du fichier (à partir de l'octet " + std::to_string(range.first) +
                               ") qui ne lui a pas été demandée."
                         : "le serveur reprend à l'octet " + std::to_string(range.first) + " au lieu de " +
                               std::to_string(existingSize_) + ".";
      restart_ = true;
      bodyRefused_ = true;
      return;
    }
    rangeComplete_ = range.complete;
  }
  if (expectedLength_ > limit_) {
    GiveUp("le serveur annonce " + SizeText(expectedLength_, true) + " et il dépasse " + SizeText(limit_) +
           " (la limite réglée ou la place libre du dossier).");
    return;
  }
  // A whole body empties the partial file; a continued one goes after its bytes.
  const bool resume = range.present && existingSize_ > 0;
  const platform::FileStatus opened = partial_->Open(resume);
  if (!resume) existingSize_ = 0;  // the partial file is emptied: the body is the whole file
  if (!opened) {
    // The partial file's name holds something else: no attempt can write it.
    GiveUp(opened.Text());
    return;
  }
  writing_ = true;
}

void UrlDownload::OnData(bool drain) {
  if (!reply_) return;
  if (!headersSeen_) OnHeaders();
  if (!reply_) return;  // given up on the headers
  if (bodyRefused_ || !writing_) {
    reply_->readAll();
    return;
  }
  qint64 budget = drain ? std::numeric_limits<qint64>::max() : kSliceBytes;
  while (budget > 0 && reply_->bytesAvailable() > 0) {
    QByteArray block = reply_->read(std::min<qint64>(64 * 1024, budget));
    if (block.isEmpty()) break;
    budget -= block.size();
    if (expectedLength_ == -1 && received_ + block.size() > limit_) {
      GiveUp("le serveur n'annonce pas sa taille et il dépasse " + SizeText(limit_) +
             " (la limite réglée ou la place libre du dossier).");
      return;
    }
    if (expectedLength_ != -1 && received_ + block.size() > expectedLength_) {
      GiveUp("le serveur envoie plus que les " + std::to_string(expectedLength_) + " octets qu'il annonce.");
      return;
    }
    const platform::FileStatus wrote = partial_->Write(block.constData(), size_t(block.size()));
    if (!wrote) {
      GiveUp("le fichier ne peut pas être écrit (" + wrote.Text() + ")");
      return;
    }
    received_ += block.size();
  }
  int percent = DownloadPercent(received_, expectedLength_);
  if (percent != lastPercent_) {
    lastPercent_ = percent;
    if (hooks_.progress) hooks_.progress(address_, percent);
  }
  // The rest comes on the next turn of the event loop.
  if (!drain && reply_ && reply_->bytesAvailable() > 0 && !sliceQueued_) {
    sliceQueued_ = true;
    QIODevice* reply = reply_;
    QTimer::singleShot(0, reply, [this, reply] {
      if (reply_ != reply) return;  // that reply ended meanwhile
      sliceQueued_ = false;
      OnData();
    });
  }
}

void UrlDownload::GiveUp(const std::string& reason) {
  Drop();
  Fail("Le téléchargement de " + address_ + " est arrêté : " + reason, false);
}

void UrlDownload::Fail(const std::string& told, bool keepOwnPartial) {
  const std::string file = TakeBackWritten(keepOwnPartial);
  if (hooks_.failed) hooks_.failed(told + file);
  Finish(1);
}

std::string UrlDownload::TakeBackWritten(bool keepOwnPartial) {
  std::string told;
  if (partial_) {
    partial_->Keep();
    writing_ = false;
    const bool partialThere = SomethingAt(partial_->PartialPath());
    if (keepOwnPartial && !restart_ && partial_->ResumableSize() > 0) {
      partial_->Keep();  // measured only: its lock goes with this download
      told = " Le fichier partiel est gardé : un nouveau téléchargement le reprendra.";
    } else if (partialThere) {
      // Only the program's own partial file goes; whatever else holds its name stays.
      const bool removed = partial_->Abandon();
      // What the server said of that answer does not describe a file here.
      Validators().erase(address_);
      if (removed && !targetExisted_ && !keepOwnPartial) told = " Le fichier partiel a été supprimé.";
    }
  }
  if (targetExisted_) told += " Le fichier existant est resté tel qu'il était.";
  return told;
}

void UrlDownload::GiveUpWriting(const std::string& why) {
  // The folder is full or the file cannot take more: another attempt would
  // fail the same way.
  GiveUp("le fichier " + path_ + " ne peut pas être écrit (" + why + ")");
}

void UrlDownload::OnFinished() {
  if (!reply_) return;
  const NetworkLibrary& net = *Network();
  QIODevice* reply = reply_;
  if (!headersSeen_ && !net.httpCancelled(reply) && net.httpStatus(reply).isValid()) OnHeaders();
  OnData(true);
  if (!reply_) return;  // given up while reading the rest
  int status = net.httpStatus(reply).toInt();
  bool transportError = net.httpFailed(reply) && status == 0;
  // Why this attempt fails, for the message after the last one.
  const QByteArray redirect = net.header(reply, "Location");
  if ((transportError || (status >= 300 && status <= 399)) && !redirect.isEmpty()) {
    lastFailure_ = "l'adresse renvoie vers " + redirect.toStdString() + ", que le téléchargement ne suit pas.";
  } else if (transportError) {
    lastFailure_ = "le serveur ne répond pas (" + net.httpErrorText(reply).toStdString() + ").";
  } else if (status == 401) {
    lastFailure_ = "le serveur refuse le nom d'utilisateur ou le mot de passe.";
  } else if (status < 200 || status > 299) {
    lastFailure_ = "le serveur répond " + std::to_string(status) + ".";
  }
  reply->disconnect();
  reply->deleteLater();
  reply_ = nullptr;
  if (status == 401) {
    // The first retry uses the stored name; after that the user is asked.
    bool ask = user_->empty() || attempt_ > 0;
    if (ask && hooks_.askCredentials && !hooks_.askCredentials(*user_, *password_)) {
      TakeBackWritten(true);  // the user's own end: nothing to tell
      Finish(1);
      return;
    }
    useAuthorization_ = !user_->empty();
    EndAttempt(true);
    return;
  }
  if (transportError || bodyRefused_ || status < 200 || status > 299 || !writing_) {
    partial_->Keep();
    writing_ = false;
    EndAttempt(true);
    return;
  }
  const bool lengthMet = expectedLength_ == -1 || received_ == expectedLength_;
  const bool rangeMet = rangeComplete_ < 0 || existingSize_ + received_ == rangeComplete_;
  if (lengthMet && rangeMet) {
    // The partial file takes the file's place only now that it is whole.
    writing_ = false;
    // The file placed is the whole file: the bytes before the range and those received, nothing else.
    const platform::FileStatus placed =
        partial_->Finish(replaceExisting_ ? platform::Existing::Agreed : platform::Existing::IfWrittenHere,
                         rangeComplete_ >= 0 ? rangeComplete_ : existingSize_ + received_);
    if (!placed) {
      GiveUpWriting(placed.Text());
      return;
    }
    Finish(0);
    return;
  }
  partial_->Keep();
  writing_ = false;
  lastFailure_ = lengthMet ? "le serveur a envoyé " + std::to_string(existingSize_ + received_) + " octets sur les " +
                                 std::to_string(rangeComplete_) + " du fichier."
                           : "le serveur a envoyé " + std::to_string(received_) + " octets sur les " +
                                 std::to_string(expectedLength_) + " qu'il annonce.";
  EndAttempt(true);  // a short body: the next attempt resumes it
}

void UrlDownload::EndAttempt(bool retry) {
  if (retry && ++attempt_ < kAttempts) {
    // From the event loop, so that the finished reply is gone first.
    QTimer::singleShot(0, network_.get(), [this] {
      if (running_) StartAttempt();
    });
    return;
  }
  const std::string reason = lastFailure_.empty() ? std::string("sans réponse utilisable.") : lastFailure_;
  Fail("Le téléchargement de " + address_ + " a échoué après " + std::to_string(kAttempts) + " essais : " + reason,
       true);
}

void UrlDownload::Finish(int result) {
  running_ = false;
  result_ = result;
  if (onFinished) {
    auto done = onFinished;
    done();
  }
}

bool AskBasicAuth(QWidget* parent, std::string& userName, std::string& password) {
  QDialog dialog(parent);
  dialog.setObjectName("BASIC");
  dialog.setWindowTitle(QString::fromUtf8("Authentification"));
  auto* form = new QFormLayout;
  auto* user = new QLineEdit(QString::fromStdString(userName));
  user->setObjectName("3284");
  user->setMaxLength(49);
  auto* pass = new QLineEdit(QString::fromStdString(password));
  pass->setObjectName("3285");
  pass->setMaxLength(49);
  pass->setEchoMode(QLineEdit::Password);
  form->addRow(QString::fromUtf8("Utilisateur :"), user);
  form->addRow(QString::fromUtf8("Mot de passe :"), pass);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  userName = user->text().left(49).toStdString();
  password = pass->text().left(49).toStdString();
  if (!userName.empty()) WriteSettingString("UserName", userName);
  std::string why;
  if (!password.empty() && !StorePassword(password, &why))
    platform::MessageBox(platform::ToWindowRef(parent), PasswordNotKeptText(why), "Authentification",
                         platform::MB_OK | platform::MB_ICONWARNING);
  return true;
}

namespace {

// The wait dialog: the caption carries the percent, the upper half a bar.
class DownloadWaitDialog : public QDialog {
 public:
  explicit DownloadWaitDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("117");
    setWindowTitle(QString::fromUtf8("Téléchargement"));
    setMinimumSize(360, 90);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto* stop = new QPushButton(QString::fromUtf8("Arrêter"));
    stop->setObjectName("3441");
    layout->addWidget(stop, 0, Qt::AlignHCenter);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
  }
  void SetProgress(const std::string& title, int percent) {
    percent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    setWindowTitle(QString::fromStdString(title) + QString(" (%1 %)").arg(percent_));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QRect bar(0, 0, width(), height() / 2);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    int filled = std::min(width(), percent_ * width() / 99);
    p.fillRect(QRect(1, 1, std::max(0, filled - 2), bar.height() - 2), Qt::gray);
  }

 private:
  int percent_ = 0;
};

}  // namespace

int DownloadWithWaitDialog(QWidget* parent, const std::string& address, const std::string& path,
                           std::string& userName, std::string& password, bool replace) {
  DownloadWaitDialog dialog(parent);
  DownloadHooks hooks;
  hooks.progress = [&dialog](const std::string& title, int percent) { dialog.SetProgress(title, percent); };
  hooks.askCredentials = [&dialog](std::string& user, std::string& pass) { return AskBasicAuth(&dialog, user, pass); };
  hooks.failed = [&dialog](const std::string& message) { ShowDownloadFailure(&dialog, message); };
  UrlDownload download(address, path, hooks);
  download.SetCredentials(&userName, &password);
  download.SetReplaceExisting(replace);
  download.onFinished = [&dialog] { dialog.accept(); };
  download.Start();
  if (download.running()) dialog.exec();
  download.Stop();  // "Arrêter" or the window's close: the partial file stays
  return download.result();
}

std::function<void(const std::string&, const std::string&, bool)> StartupDownload(FrameState& state) {
  return [&state](const std::string& address, const std::string& path, bool replace) {
    state.downloadResult = DownloadWithWaitDialog(nullptr, address, path, state.userName, state.password, replace);
  };
}

bool ChooseDownloadSaveFile(std::string& path) {
  // No filter: the file keeps the address's own name and type.
  const QString chosen = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(path), QString(),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) return false;
  path = chosen.toStdString();
  return true;
}

bool ConfirmDownloadReplace(const std::string& path) {
  return platform::MessageBox(nullptr, path + " existe déjà.\nVoulez-vous l'écraser ?", "Téléchargement",
                              platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
}

void TellDownloadProblem(const std::string& message) { ShowDownloadFailure(nullptr, message); }

int DownloadWebListEntry(const std::string& address, const std::string& path, std::string& userName,
                         std::string& password, const std::function<bool()>& stopRequested) {
  QEventLoop loop;
  DownloadHooks hooks;
  hooks.progress = [](const std::string&, int percent) { ShowStatusBarProgress(percent); };
  hooks.askCredentials = [](std::string& user, std::string& pass) { return AskBasicAuth(nullptr, user, pass); };
  hooks.failed = [](const std::string& message) { ShowDownloadFailure(nullptr, message); };
  UrlDownload download(address, path, hooks);
  download.SetCredentials(&userName, &password);
  download.onFinished = [&loop] { loop.quit(); };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (stopRequested && stopRequested()) loop.quit();
  });
  download.Start();
  if (download.running()) {
    poll.start(50);
    loop.exec();
  }
  download.Stop();
  ShowStatusBarProgress(-1);
  return download.result();
}

}  // namespace lentiva
