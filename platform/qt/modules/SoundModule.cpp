// The sound output over Qt Multimedia, a module of its own (platform/Modules.h): Qt Multimedia brings the
// audio server's client and the sound codecs, which a start of the editor does without.
#include <QAudioDevice>
#include <QCoreApplication>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <map>
#include <string>

namespace {

// One effect per file, kept for the next play; they go with the application.
std::map<std::string, QSoundEffect*>& Effects() {
  static auto* effects = new std::map<std::string, QSoundEffect*>;
  return *effects;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool dravik_sound_has_output() {
  return !QMediaDevices::audioOutputs().isEmpty();
}

// Plays the wave file (a path in the file system's encoding) without waiting for its end.
extern "C" __attribute__((visibility("default"))) void dravik_sound_play(const char* file) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // The first effect of an application forgets them all when it goes.
  if (Effects().empty()) QObject::connect(app, &QObject::destroyed, [] { Effects().clear(); });
  QSoundEffect*& effect = Effects()[file];
  if (!effect) {
    effect = new QSoundEffect(app);
    effect->setSource(QUrl::fromLocalFile(QFile::decodeName(file)));
  }
  effect->play();
}
