/*
 * Keeps settings in a QSettings ini file in the user scope, under a fixed organisation and
 * application name, and speaks std::string for keys and text. A non-empty section becomes a group
 * entered once in the constructor, so every later key is relative to that section. Reads fetch the
 * stored QVariant and use the caller's fallback when the key is missing or the value cannot be
 * converted; writes store the value as it is.
 */
#include "platform/ui/Settings.h"

#include <QSettings>
#include <QStringList>

namespace {

QString Key(const std::string& key) {
    return QString::fromStdString(key);
}

} // namespace

TSettings::TSettings(const std::string& section)
    : FSettings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("Velcor"), QStringLiteral("velcor"))) {
    // The group is never left, so this object sees only its own section for as long as it lives.
    if (!section.empty())
        FSettings->beginGroup(Key(section));
}

TSettings::~TSettings() = default;

bool TSettings::Contains(const std::string& key) const {
    return FSettings->contains(Key(key));
}

std::string TSettings::ReadString(const std::string& key, const std::string& fallback) const {
    const QVariant value = FSettings->value(Key(key));
    // A missing key yields an invalid QVariant, which cannot convert, so the fallback is returned.
    return value.canConvert<QString>() ? value.toString().toStdString() : fallback;
}

int TSettings::ReadInteger(const std::string& key, int fallback) const {
    bool ok = false;
    // Ini values come back as text. "12" converts to 12, while a missing key or text such as "abc"
    // leaves ok false and returns the fallback.
    const int value = FSettings->value(Key(key)).toInt(&ok);
    return ok ? value : fallback;
}

bool TSettings::ReadBool(const std::string& key, bool fallback) const {
    const QVariant value = FSettings->value(Key(key));
    // Only a missing key uses the fallback. Any value that is present is converted by QVariant's
    // own rules, even when it is not a boolean word.
    return value.isValid() ? value.toBool() : fallback;
}

std::vector<std::string> TSettings::ReadStrings(const std::string& key) const {
    std::vector<std::string> values;
    // A missing key gives an empty vector.
    for (const QString& value : FSettings->value(Key(key)).toStringList())
        values.push_back(value.toStdString());
    return values;
}

void TSettings::WriteString(const std::string& key, const std::string& value) {
    FSettings->setValue(Key(key), QString::fromStdString(value));
}

void TSettings::WriteInteger(const std::string& key, int value) {
    FSettings->setValue(Key(key), value);
}

void TSettings::WriteBool(const std::string& key, bool value) {
    FSettings->setValue(Key(key), value);
}

void TSettings::WriteStrings(const std::string& key, const std::vector<std::string>& values) {
    QStringList list;
    for (const std::string& value : values)
        list.append(QString::fromStdString(value));
    FSettings->setValue(Key(key), list);
}
