// Data folders made to hurt: aliases, links out of the folder, FIFOs, device links, playlists
// posing as videos, leftovers of a killed save, read-only files and a content.xml built to stall
// the parser. For each: what the user sees, that nothing outside the data folder changed and that
// nothing inside it was lost.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/frm_main.h"
#include "convert/convert.h"
#include "document/content_xml.h"
#include "document/editor.h"
#include "document/folder_commands.h"
#include "document/state_machine.h"
#include "platform/paths.h"
#include "platform/qt_media_player.h"
#include "platform/stage.h"
#include "slides/slide_display.h"
#include "support/test_support.h"

using namespace kemo;

namespace {

const QStringList kScenes = {QStringLiteral("0|はじめに|000.jpg"), QStringLiteral("10|本題|001.jpg"),
                             QStringLiteral("20|まとめ|002.jpg")};
const QStringList kPoints = {QStringLiteral("1|0.5|0.5")};
const QString kSaved = QStringLiteral("保存しました。");
const QString kNotCopied = QStringLiteral("これらのファイルはコピーしませんでした。");

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// Every entry below root, links not followed: its mode and its link target or content digest.
QMap<QString, QByteArray> Snapshot(const QString& root) {
  QMap<QString, QByteArray> entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    struct stat st {};
    if (::lstat(Native(path).constData(), &st) != 0) continue;
    QByteArray value = QByteArray::number(st.st_mode, 8) + ':';
    if (S_ISLNK(st.st_mode))
      value += QFile::encodeName(QFileInfo(path).symLinkTarget());
    else if (S_ISREG(st.st_mode))
      value += QCryptographicHash::hash(test::ReadFile(path), QCryptographicHash::Sha1).toHex();
    entries.insert(QDir(root).relativeFilePath(path), value);
  }
  return entries;
}

// Unblocks whoever waits on the FIFO after a while, so a test of the old behaviour fails instead
// of hanging; `used` tells that it had to.
class FifoWatchdog {
 public:
  explicit FifoWatchdog(const QString& fifo) : path_(Native(fifo)) {
    thread_ = std::thread([this] {
      for (int i = 0; i < 100 && !stop_; ++i) QThread::msleep(50);
      if (stop_) return;
      used_ = true;
      const int fd = ::open(path_.constData(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
  }
  ~FifoWatchdog() {
    stop_ = true;
    thread_.join();
  }
  bool used() const { return used_; }

 private:
  QByteArray path_;
  std::atomic<bool> stop_{false}, used_{false};
  std::thread thread_;
};

// Writes beyond `bytes` fail (for root too) while it lives: a copy of /dev/zero ends there.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  struct rlimit old_ {};
  void (*handler_)(int) = nullptr;
};

// A process id that no process has: a child's, after it ended.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

struct Corpus : test::Window {
  Corpus() {
    root.setAutoRemove(true);
    data = JoinPath(root.path(), QStringLiteral("講義"));
    outside = JoinPath(root.path(), QStringLiteral("outside"));
    test::WriteFile(JoinPath(outside, QStringLiteral("notes.txt")), "my notes\n");
    test::WriteFile(JoinPath(outside, QStringLiteral("id_rsa")), "-----BEGIN PRIVATE KEY-----\nsecret\n");
    QDir().mkpath(JoinPath(outside, QStringLiteral("autostart")));
    MakeLecture(data);
  }
  ~Corpus() {
    if (!mounted.isEmpty()) ::umount2(Native(mounted).constData(), MNT_DETACH);
  }
  static void MakeLecture(const QString& folder) {
    test::WriteFile(JoinPath(folder, QStringLiteral("content.xml")), test::ContentXml(kScenes, kPoints));
    test::WriteFile(JoinPath(folder, QStringLiteral("Video.flv")), test::kFlvHead + QByteArray(4096, 'f'));
    test::WriteFile(JoinPath(folder, QStringLiteral("Video.avi")), test::kAviHead + QByteArray(4096, 'a'));
    for (const QString& s : kScenes) test::WriteJpeg(JoinPath(folder, s.section(QLatin1Char('|'), 2)));
  }
  // Opens the folder through フォルダ指定 and clears what was shown.
  void Open(const QString& folder) {
    dialogs.folders.push_back(folder);
    OnFileOpen(ed());
  }
  // The state both checks compare with: taken after the folder was planted.
  void Freeze() {
    outsideBefore = Snapshot(outside);
    dataBefore = Snapshot(data);
    oldContent = test::ReadFile(JoinPath(data, QStringLiteral("content.xml")));
    messages.Clear();
  }
  QString Data(const QString& name) const { return JoinPath(data, name); }
  QStringList Texts() const {
    QStringList t;
    for (const auto& s : messages.shown) t << s.text;
    return t;
  }
  void ExpectOutsideUnchanged() const { EXPECT_EQ(Snapshot(outside), outsideBefore); }
  // Every entry of the data folder is still there as it was; the old content.xml at least as a backup.
  void ExpectNothingLost() const {
    const QMap<QString, QByteArray> now = Snapshot(data);
    for (auto it = dataBefore.begin(); it != dataBefore.end(); ++it) {
      if (it.key() == QLatin1String("content.xml")) continue;
      EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
    }
    bool kept = test::ReadFile(Data(QStringLiteral("content.xml"))) == oldContent;
    for (const QString& b : QDir(data).entryList({QStringLiteral("content-backup-*")}, QDir::Files))
      kept = kept || test::ReadFile(Data(b)) == oldContent;
    EXPECT_TRUE(kept) << "the old content.xml is gone";
  }
  void SaveAs(const QString& folder) {
    dialogs.folders.push_back(folder);
    OnFileSaveAs(ed());
  }

  QTemporaryDir root;
  QString data, outside, mounted;
  QMap<QString, QByteArray> outsideBefore, dataBefore;
  QByteArray oldContent;
};

TEST(HiddenInput, SaveAsIntoAnotherPathOfTheOpenFolderDeletesNothing) {
  Corpus c;
  c.Open(c.data);
  const QString alias = JoinPath(c.root.path(), QStringLiteral("alias"));
  QDir().mkpath(alias);
  if (::mount(Native(c.data).constData(), Native(alias).constData(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "bind mounts are not allowed here: " << std::strerror(errno);
  c.mounted = alias;
  c.Freeze();
  c.SaveAs(alias);
  // No question about deleting files: it is the same folder. The save goes through.
  EXPECT_EQ(c.Texts(), QStringList{kSaved + QLatin1Char('\r') + ShowPath(alias)});
  EXPECT_EQ(c.ed().DataFolder, alias);
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();
}

TEST(HiddenInput, SaveAsKeepsDestinationFilesThatAreSourceFiles) {
  Corpus c;
  c.Open(c.data);
  // The destination holds a hard link to one of the source's pictures and a stale file.
  const QString dest = JoinPath(c.root.path(), QStringLiteral("copy"));
  QDir().mkpath(dest);
  ASSERT_EQ(::link(Native(c.Data(QStringLiteral("001.jpg"))).constData(), Native(JoinPath(dest, QStringLiteral("old.jpg"))).constData()), 0);
  test::WriteFile(JoinPath(dest, QStringLiteral("stale.txt")), "stale");
  c.Freeze();
  c.SaveAs(dest);
  ASSERT_EQ(c.messages.shown.size(), 2u);
  EXPECT_EQ(c.messages.shown[0].text, ShowPath(dest) + QStringLiteral("内の2個のファイルを削除します。よろしいですか？"));
  EXPECT_EQ(c.messages.shown[1].text, kSaved + QLatin1Char('\r') + ShowPath(dest));
  EXPECT_TRUE(QFileInfo::exists(JoinPath(dest, QStringLiteral("old.jpg"))));
  EXPECT_FALSE(QFileInfo::exists(JoinPath(dest, QStringLiteral("stale.txt"))));
  for (const QString& name : {"Video.flv", "Video.avi", "000.jpg", "001.jpg", "002.jpg"})
    EXPECT_EQ(test::ReadFile(JoinPath(dest, name)), test::ReadFile(c.Data(name))) << name.toStdString();
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();
}

TEST(HiddenInput, NothingIsWrittenThroughALink) {
  Corpus c;
  c.Open(c.data);
  // Backups planted as links: one dangling into an autostart folder, one onto the user's notes.
  const QString backup = BackupPathFor(c.ed(), c.clock.now);
  QFile::link(JoinPath(c.outside, QStringLiteral("autostart/kemo.desktop")), backup);
  QString second = backup;
  second.insert(second.size() - 4, QStringLiteral("-2"));
  QFile::link(JoinPath(c.outside, QStringLiteral("notes.txt")), second);
  c.Freeze();
  c.messages.Answer(MsgResult::Yes);
  OnFileSave(c.ed());
  EXPECT_EQ(c.Texts().last(), kSaved + QLatin1Char('\r') + ShowPath(c.data));
  QString third = backup;
  third.insert(third.size() - 4, QStringLiteral("-3"));
  EXPECT_EQ(test::ReadFile(third), c.oldContent);
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();

  // content.xml itself a link out of the folder: neither read nor written through.
  const QString notes = JoinPath(c.outside, QStringLiteral("notes.txt"));
  QFile::remove(c.Data(QStringLiteral("content.xml")));
  QFile::link(QStringLiteral("../outside/notes.txt"), c.Data(QStringLiteral("content.xml")));
  c.Freeze();
  c.Open(c.data);
  EXPECT_TRUE(c.Texts().contains(ShowPath(c.Data(QStringLiteral("content.xml"))) +
                                 QStringLiteral("はデータフォルダの外を指すリンクです。")))
      << c.Texts().join(QLatin1Char('\n')).toStdString();
  c.messages.Clear();
  c.ed().SldCnt = 1;
  c.ed().Sld[0].caption = QStringLiteral("written through?");
  EXPECT_FALSE(SaveContentXml(c.ed()));
  EXPECT_EQ(c.Texts(), QStringList{ShowPath(c.Data(QStringLiteral("content.xml"))) +
                                   QStringLiteral("はデータフォルダの外を指すリンクです。\r保存できません。")});
  EXPECT_EQ(test::ReadFile(notes), QByteArray("my notes\n"));
  c.ExpectOutsideUnchanged();
}

TEST(HiddenInput, SaveAsCarriesOnlyRegularFilesOfTheFolder) {
  Corpus c;
  // Pictures that are a link to a private key, a FIFO and a link to /dev/zero.
  QFile::remove(c.Data(QStringLiteral("000.jpg")));
  QFile::link(QStringLiteral("../outside/id_rsa"), c.Data(QStringLiteral("000.jpg")));
  QFile::remove(c.Data(QStringLiteral("001.jpg")));
  ASSERT_EQ(::mkfifo(Native(c.Data(QStringLiteral("001.jpg"))).constData(), 0644), 0);
  QFile::remove(c.Data(QStringLiteral("002.jpg")));
  QFile::link(QStringLiteral("/dev/zero"), c.Data(QStringLiteral("002.jpg")));
  c.Open(c.data);
  c.Freeze();
  const QString dest = JoinPath(c.root.path(), QStringLiteral("copy"));
  QDir().mkpath(dest);
  QElapsedTimer timer;
  timer.start();
  {
    FifoWatchdog watchdog(c.Data(QStringLiteral("001.jpg")));
    FileSizeLimit limit(64 << 20);
    c.SaveAs(dest);
    EXPECT_FALSE(watchdog.used()) << "the save waited on the FIFO";
  }
  EXPECT_LT(timer.elapsed(), 5000);
  ASSERT_EQ(c.messages.shown.size(), 2u);
  EXPECT_EQ(c.messages.shown[0].text,
            ShowPath(c.Data(QStringLiteral("000.jpg"))) + QStringLiteral("はデータフォルダの外を指すリンクです。\r") +
                ShowPath(c.Data(QStringLiteral("001.jpg"))) + QStringLiteral("は通常のファイルではありません。\r") +
                ShowPath(c.Data(QStringLiteral("002.jpg"))) + QStringLiteral("は通常のファイルではありません。\r") + kNotCopied);
  EXPECT_EQ(c.messages.shown[1].text, kSaved + QLatin1Char('\r') + ShowPath(dest));
  const QStringList copied = QDir(dest).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  EXPECT_EQ(copied, (QStringList{"Video.avi", "Video.flv", QFileInfo(BackupPathFor(c.ed(), c.clock.now)).fileName(),
                                 "content.xml"}));
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();
}

TEST(HiddenInput, SpecialFilesChosenAsVideoAreRefusedBeforeAnythingIsEmptied) {
  Corpus c;
  c.Open(c.data);
  // New content from a FIFO: the working folder (which holds the last new content) keeps its files.
  const QString work = c.ed().NewWorkFolder();
  test::WriteFile(JoinPath(work, QStringLiteral("content.xml")), "<content/>");
  const QString fifo = JoinPath(c.outside, QStringLiteral("video.flv"));
  ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0644), 0);
  c.Freeze();
  c.dialogs.files.push_back(fifo);
  {
    FifoWatchdog watchdog(fifo);
    OnFileNew(c.ed());
    EXPECT_FALSE(watchdog.used()) << "新規作成 waited on the FIFO";
  }
  EXPECT_EQ(c.Texts(), QStringList{ShowPath(fifo) + QStringLiteral("は通常のファイルではありません。")});
  EXPECT_TRUE(QFileInfo::exists(JoinPath(work, QStringLiteral("content.xml"))));
  EXPECT_EQ(c.ed().DataFolder, c.data);

  // /dev/zero chosen as the FLV of the open folder.
  c.messages.Clear();
  c.dialogs.files.push_back(QStringLiteral("/dev/zero"));
  {
    FileSizeLimit limit(64 << 20);
    EXPECT_EQ(ImportFlvFile(c.ed()), QString());
  }
  EXPECT_EQ(c.Texts().last(), QStringLiteral("/dev/zeroは通常のファイルではありません。"));
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();
}

TEST(HiddenInput, SlidePicturesThatLeadOutOrNeverEndAreNotShown) {
  Corpus c;
  test::WriteJpeg(JoinPath(c.outside, QStringLiteral("private.jpg")), 320, 240, Qt::red);
  QFile::remove(c.Data(QStringLiteral("001.jpg")));
  QFile::link(QStringLiteral("../outside/private.jpg"), c.Data(QStringLiteral("001.jpg")));
  QFile::remove(c.Data(QStringLiteral("002.jpg")));
  ASSERT_EQ(::mkfifo(Native(c.Data(QStringLiteral("002.jpg"))).constData(), 0644), 0);
  c.Open(c.data);
  c.Freeze();
  Stage* stage = c.ed().ui.img;
  ASSERT_NE(stage, nullptr);
  for (const QString name : {QStringLiteral("001.jpg"), QStringLiteral("002.jpg")}) {
    FifoWatchdog watchdog(c.Data(QStringLiteral("002.jpg")));
    ShowSlideImage(c.ed(), SlideImagePath(c.ed(), name));
    EXPECT_FALSE(watchdog.used());
    EXPECT_EQ(stage->PictureSource(), c.ed().DefaultPicture()) << name.toStdString();
    EXPECT_TRUE(stage->FileNotFoundVisible());
  }
  ShowSlideImage(c.ed(), SlideImagePath(c.ed(), QStringLiteral("000.jpg")));
  EXPECT_EQ(stage->PictureSource(), c.Data(QStringLiteral("000.jpg")));
  EXPECT_TRUE(c.messages.shown.empty());
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();
}

// A Video.avi and a Video.flv that are HLS playlists naming a server here. The real player and the
// real encoder would fetch what they name; neither may even start.
TEST(HiddenInput, PlaylistFoldersMakeNoNetworkAccess) {
  QTcpServer server;
  const bool listening = server.listen(QHostAddress::LocalHost);
  const QByteArray url = "http://127.0.0.1:" + QByteArray::number(listening ? server.serverPort() : 9) + "/seg0.ts";
  const QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" + url +
                              "\n#EXT-X-ENDLIST\n";

  test::ProgramFolder program;
  std::unique_ptr<MediaPlayer> player = CreateQtMediaPlayer();
  ScriptedMessageBoxes messages;
  messages.fallback = MsgResult::Yes;
  ScriptedFileDialogs dialogs;
  FixedClock clock;
  RecordingBeeper beeper;
  ScriptedPointer pointer;
  Services s;
  s.player = player.get();
  s.messages = &messages;
  s.dialogs = &dialogs;
  s.clock = &clock;
  s.beeper = &beeper;
  s.pointer = &pointer;
  auto window = std::make_unique<FrmMain>(s, program.path());
  Editor& ed = window->ed();

  QTemporaryDir root;
  const QString data = JoinPath(root.path(), QStringLiteral("lecture"));
  Corpus::MakeLecture(data);
  test::WriteFile(JoinPath(data, QStringLiteral("Video.avi")), playlist);
  test::WriteFile(JoinPath(data, QStringLiteral("Video.flv")), playlist);
  const QMap<QString, QByteArray> before = Snapshot(data);

  dialogs.folders.push_back(data);
  OnFileOpen(ed);
  test::Pump(1500);
  if (listening) EXPECT_FALSE(server.hasPendingConnections() || server.waitForNewConnection(500)) << "opening connected";
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_EQ(messages.shown[0].text,
            ShowPath(JoinPath(data, QStringLiteral("Video.avi"))) + QStringLiteral("はAVI形式の動画ファイルではありません。"));
  EXPECT_EQ(ed.EditorState, State::NoVideo);

  // 再生 has nothing to play; the conversion refuses the playlist before its question.
  messages.Clear();
  OnConvertCommand(ed);
  test::Pump(1500);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.LastText(),
            ShowPath(JoinPath(data, QStringLiteral("Video.flv"))) + QStringLiteral("はFLV形式の動画ファイルではありません。"));
  EXPECT_EQ(Snapshot(data), before);
  if (listening) EXPECT_FALSE(server.hasPendingConnections() || server.waitForNewConnection(200)) << "converting connected";
  window.reset();
}

TEST(HiddenInput, LeftoversOfAKilledSaveGoWithTheNextSave) {
  Corpus c;
  c.Open(c.data);
  const pid_t dead = DeadPid();
  const QString dest = JoinPath(c.root.path(), QStringLiteral("copy"));
  const QString leftover = JoinPath(dest, QStringLiteral(".Video.avi.kemo-%1-0").arg(dead));
  test::WriteFile(leftover, QByteArray(1 << 20, 'v'));
  const QString inData = c.Data(QStringLiteral(".content.xml.kemo-%1-2").arg(dead));
  test::WriteFile(inData, "half");
  // One of a running editor (process 1 here) stays: it may be writing it right now.
  const QString running = c.Data(QStringLiteral(".001.jpg.kemo-1-0"));
  test::WriteFile(running, "busy");
  // The user's own files whose names only look alike stay.
  QStringList alike;
  for (const QString& name : {QStringLiteral("plain.kemo-%1-0"), QStringLiteral(".x.kemo-%1-"), QStringLiteral(".kemo-%1-0"),
                              QStringLiteral(".x.kemo-%1-0a"), QStringLiteral(".x.kemo-%1")}) {
    alike << c.Data(name.arg(dead));
    test::WriteFile(alike.last(), "mine");
  }
  c.SaveAs(dest);
  EXPECT_FALSE(QFileInfo::exists(leftover));
  EXPECT_EQ(c.ed().DataFolder, dest);
  EXPECT_EQ(QDir(dest).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".kemo-")), QStringList());

  c.ed().DataFolder = c.data;
  c.messages.Answer(MsgResult::Yes);
  OnFileSave(c.ed());
  EXPECT_FALSE(QFileInfo::exists(inData));
  EXPECT_TRUE(QFileInfo::exists(running));
  for (const QString& mine : alike) EXPECT_TRUE(QFileInfo::exists(mine)) << mine.toStdString();
}

TEST(HiddenInput, ReadOnlyFilesAreRefusedForRootToo) {
  Corpus c;
  c.Open(c.data);
  // A read-only backup of this minute keeps its bytes and mode; the save takes a new name.
  const QString backup = BackupPathFor(c.ed(), c.clock.now);
  test::WriteFile(backup, "kept backup");
  ::chmod(Native(backup).constData(), 0444);
  const QString content = c.Data(QStringLiteral("content.xml"));
  ::chmod(Native(content).constData(), 0444);
  c.Freeze();
  c.ed().SldCnt = 1;
  c.ed().Sld[0].caption = QStringLiteral("changed");
  EXPECT_FALSE(SaveContentXml(c.ed()));
  ASSERT_EQ(c.messages.shown.size(), 1u);
  EXPECT_TRUE(c.messages.LastText().startsWith(QStringLiteral("content.xml の読み込み時にエラーが発生しました。")));
  EXPECT_TRUE(c.messages.LastText().contains(ShowPath(content))) << c.messages.LastText().toStdString();
  EXPECT_EQ(test::ReadFile(content), c.oldContent);
  struct stat st {};
  ASSERT_EQ(::stat(Native(content).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(test::ReadFile(backup), QByteArray("kept backup"));
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();
}

TEST(HiddenInput, AContentXmlBuiltToStallTheParserIsRefusedInSeconds) {
  Corpus c;
  QByteArray bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<content><slide>\n<scene";
  for (int i = 0; i < 250000; ++i) bytes += " a" + QByteArray::number(i) + "=\"1\"";
  bytes += "/></slide><cursor/></content>\n";
  ASSERT_GT(bytes.size(), 2800000);
  test::WriteFile(c.Data(QStringLiteral("content.xml")), bytes);
  c.Freeze();
  QElapsedTimer timer;
  timer.start();
  c.Open(c.data);
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_EQ(c.Texts(), QStringList{ShowPath(c.Data(QStringLiteral("content.xml"))) +
                                   QStringLiteral(":3: 要素sceneの属性が多すぎます（250000個。16個まで読み込めます）。")});
  c.ExpectNothingLost();
  c.ExpectOutsideUnchanged();
}

}  // namespace
