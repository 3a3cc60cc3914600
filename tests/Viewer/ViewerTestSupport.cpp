#include "ViewerTestSupport.h"

#include <dtCore/system.h>
#include <dtQt/osggraphicswindowqt.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QOpenGLWidget>

#include <algorithm>
#include <cstdlib>

namespace
{
   const QRgb CLEAR_COLOR = qRgb(51, 51, 153);
   const int BACKGROUND_TOLERANCE = 3;

   bool Near(QRgb first, QRgb second, int tolerance)
   {
      return std::abs(qRed(first) - qRed(second)) <= tolerance &&
             std::abs(qGreen(first) - qGreen(second)) <= tolerance &&
             std::abs(qBlue(first) - qBlue(second)) <= tolerance;
   }
}

bool HasCallyFixture()
{
   return QDir(ZEMBRIN_FIXTURES_DIR "/cally").exists();
}

QString CharacterFiles::Cally()
{
   if (!HasCallyFixture())
   {
      return QString();
   }
   const std::string folder = ZEMBRIN_FIXTURES_DIR "/cally/";
   std::string xml = "<?xml version=\"1.0\"?>\n<character name=\"cally\">\n";
   xml += "  <skeleton fileName=\"" + folder + "cally.csf\"/>\n";
   const QStringList meshes = QDir(QString::fromStdString(folder)).entryList({"*.cmf"}, QDir::Files, QDir::Name);
   for (const QString& mesh : meshes)
   {
      xml += "  <mesh fileName=\"" + folder + mesh.toStdString() + "\"/>\n";
   }
   for (const char* material : {"cally_skin", "cally_ponytail", "cally_chest", "cally_pelvis"})
   {
      xml += "  <material fileName=\"" + folder + material + ".xrf\"/>\n";
   }
   xml += "</character>\n";
   return Write("cally.xml", xml);
}

QString CharacterFiles::Write(const QString& name, const std::string& text)
{
   const QString path = mDir.filePath(name);
   QFile file(path);
   if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), text.size()) != qint64(text.size()))
   {
      return QString();
   }
   return path;
}

LogCapture::LogCapture()
{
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
      return entry.source == source && (line == ANY_LINE || entry.line == line) && entry.message == message && entry.type == type;
   });
}

QOpenGLWidget* ShowRenderer(AvatarRenderer& renderer, int width, int height)
{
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
   dtCore::System::GetInstance().Start();
   dtCore::System::GetInstance().Step();
   return window->GetQGLWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

int CountNonBackground(const QImage& image, const QRect& area)
{
   int count = 0;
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
            bounds |= QRect(x, y, 1, 1);
         }
      }
   }
   return bounds;
}

void SavePicture(const QImage& image, const QString& name)
{
   const QString folder = QStringLiteral(ZEMBRIN_STAGE_DIR "/test_pictures");
   QDir().mkpath(folder);
   image.save(folder + "/" + name + ".png");
}
