#ifndef VIEWERTESTSUPPORT_H
#define VIEWERTESTSUPPORT_H

#include "AvatarRenderer.h"

#include <TestFiles.h>

#include <dtUtil/log.h>

#include <QImage>
#include <QRect>
#include <QString>

#include <string>
#include <vector>

class QOpenGLWidget;

/// Character XML files in a private temporary folder, named as Qt paths.
class CharacterFiles
{
public:
   /// The cally fixture with absolute file names; empty when the fixture is absent.
   QString Cally() const;
   /// A file with the given text.
   QString Write(const std::string& name, const std::string& text) const;

private:
   ZembrinTest::TempDir mDir;
};

/// Collects log messages while it lives; Contains matches messages by their start.
class LogCapture
{
public:
   static const int ANY_LINE = -1;

   LogCapture();
   ~LogCapture();
   bool Contains(const std::string& source, int line, const std::string& message,
                 dtUtil::Log::LogMessageType type) const;

private:
   std::vector<dtUtil::Log::Entry> mEntries;
};

/// The widget that shows a renderer's window, shown at the given size.
QOpenGLWidget* ShowRenderer(AvatarRenderer& renderer, int width = 400, int height = 400);

/// Steps the Delta3D system once and reads back the renderer's picture.
QImage RenderFrame(AvatarRenderer& renderer);

/// Pixels whose colour differs from the view's clear colour.
int CountNonBackground(const QImage& image, const QRect& area);
/// Pixels of the given colour (each channel within the tolerance).
int CountColor(const QImage& image, QRgb color, int tolerance);
/// Pixels that differ between two images of one size.
int CountDifferent(const QImage& first, const QImage& second);
/// Smallest rectangle holding every non-background pixel (null when none).
QRect CharacterBounds(const QImage& image);

/// Keeps a copy of a picture for people to look at (under the build's stage folder).
void SavePicture(const QImage& image, const QString& name);

#endif
