#pragma once
// What the page and /api/screens show of a screen: its entry, the texts of its programs and
// a preview of every page as "project render" draws it, drawn when the screen changes.
#include "project/ProgramModel.h"
#include "screens/ScreenConfig.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace glint::service {

struct ScreenPreview {
    QString label;
    QByteArray png;
};

struct ScreenView {
    QJsonObject json; // without the state of its jobs
    std::vector<ScreenPreview> previews;
};

// line: where its commands go out; revision: grows with every change (the previews' URLs
// carry it, so a browser fetches them anew).
ScreenView screenViewOf(const ScreenNode& node, const ScreenConfig& entry, int screen, const QString& line, int revision);

} // namespace glint::service
