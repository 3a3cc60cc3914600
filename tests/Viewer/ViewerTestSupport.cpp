/*
 * Helpers for the viewer tests. ShowRenderer sizes and shows the renderer's Qt GL widget.
 * RenderFrame then steps the Delta3D system once and grabs that widget's framebuffer as RGB32. The
 * counting functions sort the pixels of such a frame into CLEAR_COLOR and the rest, allowing
 * BACKGROUND_TOLERANCE on each channel. LogCapture replaces the log singleton's listener while it
 * lives, so only one should exist at a time. CharacterFiles writes into a temporary folder owned
 * by the object.
 */
#include "ViewerTestSupport.h"

#include <dtCore/system.h>
#include <dtQt/osggraphicswindowqt.h>

#include <QApplication>
#include <QDir>
#include <QOpenGLWidget>

#include <algorithm>
#include <cstdlib>

namespace
{
   const QRgb CLEAR_COLOR = qRgb(51, 51, 153);
   const int BACKGROUND_TOLERANCE = 3;

   // Each channel is checked on its own rather than as a summed distance, and alpha is ignored. At
   // tolerance 3, qRgb(51, 51, 153) against qRgb(54, 48, 153) passes, while a difference of 4 in
   // any single channel fails.
   bool Near(QRgb first, QRgb second, int tolerance)
   {
      return std::abs(qRed(first) - qRed(second)) <= tolerance &&
             std::abs(qGreen(first) - qGreen(second)) <= tolerance &&
             std::abs(qBlue(first) - qBlue(second)) <= tolerance;
   }
}

QString CharacterFiles::Cally() const
{
   return QString::fromStdString(ZembrinTest::WriteFixtureCharacter("cally", mDir.Path()));
}

QString CharacterFiles::Write(const std::string& name, const std::string& text) const
{
   ZembrinTest::WriteText(mDir.File(name), text);
   return QString::fromStdString(mDir.File(name));
}

LogCapture::LogCapture()
{
   // The lambda captures this, so the listener must be cleared before the object goes away; the
   // destructor does that.
   dtUtil::Log::GetInstance().SetListener([this](const dtUtil::Log::Entry& entry) { mEntries.push_back(entry); });
}

LogCapture::~LogCapture()
{
   dtUtil::Log::GetInstance().SetListener(nullptr);
}

bool LogCapture::Contains(const std::string& source, int line, const std::string& message,
                          dtUtil::Log::LogMessageType type) const
{
   return std::any_of(mEntries.begin(), mEntries.end(), [&](const dtUtil::Log::Entry& entry) {
      // The message is matched as a prefix: compare(0, size, message) is 0 when the entry starts
      // with it. An empty message therefore matches every entry of that source and type, and
      // ANY_LINE skips the line check.
      return entry.source == source && (line == ANY_LINE || entry.line == line) && entry.message.compare(0, message.size(), message) == 0 && entry.type == type;
   });
}

QOpenGLWidget* ShowRenderer(AvatarRenderer& renderer, int width, int height)
{
   // The static_cast relies on the window having been made by the dtQt wrapper that main enables.
   // processEvents lets the resize and show take effect before any frame is drawn.
   auto* window = static_cast<dtQt::OSGGraphicsWindowQt*>(renderer.GetWindow()->GetOsgViewerGraphicsWindow());
   QOpenGLWidget* widget = window->GetQGLWidget();
   widget->resize(width, height);
   widget->show();
   QApplication::processEvents();
   return widget;
}

QImage RenderFrame(AvatarRenderer& renderer)
{
   auto* window = static_cast<dtQt::OSGGraphicsWindowQt*>(renderer.GetWindow()->GetOsgViewerGraphicsWindow());
   // Start is called before every frame. Step draws one frame into the GL widget, and the grab is
   // converted to RGB32 so that pixel() values compare directly with qRgb colours.
   dtCore::System::GetInstance().Start();
   dtCore::System::GetInstance().Step();
   return window->GetQGLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

int CountNonBackground(const QImage& image, const QRect& area)
{
   int count = 0;
   // Clipping to the image keeps pixel() inside the image when the area sticks out. An area wholly
   // outside the image gives an empty rectangle and a count of 0.
   const QRect clipped = area.intersected(image.rect());
   for (int y = clipped.top(); y <= clipped.bottom(); ++y)
   {
      for (int x = clipped.left(); x <= clipped.right(); ++x)
      {
         count += Near(image.pixel(x, y), CLEAR_COLOR, BACKGROUND_TOLERANCE) ? 0 : 1;
      }
   }
   return count;
}

int CountColor(const QImage& image, QRgb color, int tolerance)
{
   int count = 0;
   for (int y = 0; y < image.height(); ++y)
   {
      for (int x = 0; x < image.width(); ++x)
      {
         count += Near(image.pixel(x, y), color, tolerance) ? 1 : 0;
      }
   }
   return count;
}

int CountDifferent(const QImage& first, const QImage& second)
{
   int count = 0;
   // Only the overlapping top-left region is compared, so images of different sizes never read out
   // of range. Pixels must be exactly equal; there is no tolerance.
   for (int y = 0; y < std::min(first.height(), second.height()); ++y)
   {
      for (int x = 0; x < std::min(first.width(), second.width()); ++x)
      {
         count += first.pixel(x, y) == second.pixel(x, y) ? 0 : 1;
      }
   }
   return count;
}

QRect CharacterBounds(const QImage& image)
{
   QRect bounds;
   for (int y = 0; y < image.height(); ++y)
   {
      for (int x = 0; x < image.width(); ++x)
      {
         if (!Near(image.pixel(x, y), CLEAR_COLOR, BACKGROUND_TOLERANCE))
         {
            // Uniting 1x1 rectangles grows the bounds. A default QRect is null and stays null when
            // every pixel is background.
            bounds |= QRect(x, y, 1, 1);
         }
      }
   }
   return bounds;
}

void SavePicture(const QImage& image, const QString& name)
{
   // The folder is created on demand, and the result of save is not checked.
   const QString folder = QStringLiteral(ZEMBRIN_STAGE_DIR "/test_pictures");
   QDir().mkpath(folder);
   image.save(folder + "/" + name + ".png");
}
