// ZembrinViewer: opens one Cal3D character file in the editor's renderer.
//
//   ZembrinViewer [options] CHARACTER.xml
//     --screenshot FILE.png   render one frame, save it and exit
//     --mode MODE             shaded (default), wireframe or both
//     --bone-basis            show the bone axes and the world axes
//     --label TEXT            text of the label (default: the file name)
//     --scale FACTOR          scale the loaded character (0.01 shows a character
//                             modelled in centimetres at the renderer's metre scale)
//     --size WIDTHxHEIGHT     size of each view (default 640x480)
//     --views N               1 (default) or 2 views side by side, as in the editor
//     --measure SECONDS       redraw continuously, print frames per second, exit
#include "AvatarRenderer.h"

#include <dtCore/system.h>
#include <dtQt/deltastepper.h>
#include <dtQt/osggraphicswindowqt.h>
#include <dtQt/qtguiwindowsystemwrapper.h>

#include <cal3d/cal3d.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QOpenGLWidget>
#include <QSplitter>

#include <cstdio>
#include <vector>

namespace
{
   // Settings read from the command line. An empty screenshot and a measureSeconds of 0 both mean
   // the ordinary interactive run.
   struct Options
   {
      QString character;
      QString screenshot;
      QString mode = "shaded";
      QString label;
      float scale = 1.0f;
      bool boneBasis = false;
      QSize viewSize = QSize(640, 480);
      int views = 1;
      double measureSeconds = 0.0;
   };

   // Returns false after printing the help text when the scale is not above 0, when there is not
   // exactly one character file, when the size has no single 'x', when the views are outside 1 to
   // 2, or when the mode is unknown. Qt's process() handles --help and unknown options itself and
   // ends the program.
   bool ParseOptions(const QApplication& application, Options& options)
   {
      QCommandLineParser parser;
      parser.setApplicationDescription("Shows a Cal3D character file in the Zembrin renderer.");
      parser.addHelpOption();
      const QCommandLineOption screenshot("screenshot", "Render one frame into FILE and exit.", "FILE");
      const QCommandLineOption mode("mode", "shaded, wireframe or both.", "MODE", "shaded");
      const QCommandLineOption boneBasis("bone-basis", "Show the bone and world axes.");
      const QCommandLineOption label("label", "Text of the model label.", "TEXT");
      const QCommandLineOption scale("scale", "Scale the loaded character by FACTOR.", "FACTOR", "1");
      const QCommandLineOption size("size", "Size of each view.", "WIDTHxHEIGHT", "640x480");
      const QCommandLineOption views("views", "Number of views, 1 or 2.", "N", "1");
      const QCommandLineOption measure("measure", "Redraw for SECONDS and print frames per second.", "SECONDS");
      parser.addOptions({screenshot, mode, boneBasis, label, scale, size, views, measure});
      parser.addPositionalArgument("character", "Character XML file.");
      parser.process(application);

      // "640x480" splits into two parts; "640" gives one part and is rejected below.
      const QStringList sizeParts = parser.value(size).split('x');
      options.views = parser.value(views).toInt();
      options.mode = parser.value(mode);
      // Text that is not a number converts to 0, which the scale check then rejects.
      options.scale = parser.value(scale).toFloat();
      if (options.scale <= 0.0f || parser.positionalArguments().size() != 1 || sizeParts.size() != 2 || options.views < 1 ||
          options.views > 2 || !QStringList({"shaded", "wireframe", "both"}).contains(options.mode))
      {
         std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
         return false;
      }
      options.character = parser.positionalArguments().front();
      options.screenshot = parser.value(screenshot);
      options.boneBasis = parser.isSet(boneBasis);
      // Without --label, the label is the file name without its directory.
      options.label = parser.isSet(label) ? parser.value(label) : QFileInfo(options.character).fileName();
      options.viewSize = QSize(sizeParts[0].toInt(), sizeParts[1].toInt());
      // An unset --measure gives an empty value, which converts to 0: no measuring.
      options.measureSeconds = parser.value(measure).toDouble();
      return true;
   }

   // Shaded needs no call, because the renderer starts in shaded mode.
   void ApplyDisplay(AvatarRenderer& renderer, const Options& options)
   {
      if (options.mode == "wireframe")
      {
         renderer.SetWireframe();
      }
      else if (options.mode == "both")
      {
         renderer.SetShadedWireframe();
      }
      if (options.boneBasis)
      {
         renderer.ShowBoneBasis(true);
         // This enables the labels of every point axis in the program, so with two views it
         // affects both renderers' bone axes.
         renderer.SetPointAxesEnabled(true);
      }
      renderer.SetModelLabel(options.label.toStdString());
   }

   /// Steps and repaints synchronously as fast as possible; prints the frame rate
   /// and how the time splits between stepping (input, skinning) and drawing.
   void MeasureFramesPerSecond(QWidget& window, double seconds)
   {
      QElapsedTimer clock;
      clock.start();
      // Times only the Step calls; the whole loop is timed by clock.
      QElapsedTimer part;
      qint64 stepNanoseconds = 0;
      int frames = 0;
      while (clock.elapsed() < seconds * 1000.0)
      {
         part.start();
         dtCore::System::GetInstance().Step();
         stepNanoseconds += part.nsecsElapsed();
         // repaint() draws at once instead of scheduling a paint. processEvents() lets queued
         // input and resize events through on each pass.
         window.repaint();
         QApplication::processEvents();
         ++frames;
      }
      // Drawing is whatever time remains after stepping, and includes the event processing. For
      // example, 300 frames in 3000 ms with 600 ms stepping print 100 frames per second, 2.0 ms
      // stepping and 8.0 ms drawing.
      const double milliseconds = clock.nsecsElapsed() / 1e6;
      std::printf("%d frames in %.2f s: %.1f frames per second (per frame: %.1f ms stepping, %.1f ms drawing)\n",
                  frames, milliseconds / 1000.0, frames * 1000.0 / milliseconds, stepNanoseconds / 1e6 / frames,
                  (milliseconds - stepNanoseconds / 1e6) / frames);
   }
}

int main(int argc, char* argv[])
{
   // The application object must exist before the parser reads the arguments and before any widget
   // is made.
   QApplication application(argc, argv);
   Options options;
   if (!ParseOptions(application, options))
   {
      // Exit code 2 means a usage error; 1 means a failed load, window or save.
      return 2;
   }
   // Enabled before any renderer exists, so that their graphics windows are Qt widgets that the
   // splitter can hold and that the dynamic_cast below can find.
   dtQt::QtGuiWindowSystemWrapper::EnableQtGUIWrapper();

   // Holds a reference to each renderer so that it outlives the loop while its widget stays in the
   // splitter.
   std::vector<dtCore::RefPtr<AvatarRenderer>> renderers;
   QSplitter splitter;
   for (int i = 0; i < options.views; ++i)
   {
      dtCore::RefPtr<AvatarRenderer> renderer = new AvatarRenderer;
      dtAnim::Cal3DModelWrapper* model = renderer->LoadCharFile(options.character);
      if (model == nullptr)
      {
         std::fprintf(stderr, "Could not load %s (see the log).\n", qPrintable(options.character));
         return 1;
      }
      if (options.scale != 1.0f)
      {
         // Scales the core model in place after loading, before the display settings are applied.
         model->GetCalCoreModel()->scale(options.scale);
      }
      ApplyDisplay(*renderer, options);
      // Null when the renderer has no window or its window is not a Qt one.
      auto* window = renderer->GetWindow() != nullptr
                        ? dynamic_cast<dtQt::OSGGraphicsWindowQt*>(renderer->GetWindow()->GetOsgViewerGraphicsWindow())
                        : nullptr;
      if (window == nullptr || window->GetQGLWidget() == nullptr)
      {
         std::fprintf(stderr, "Could not create a view window: the platform gives no OpenGL window.\n");
         return 1;
      }
      splitter.addWidget(window->GetQGLWidget());
      renderers.push_back(renderer);
   }
   // Each view gets the requested size, for example 2 views at 640x480 give a 1280x480 window.
   splitter.resize(options.viewSize.width() * options.views, options.viewSize.height());
   splitter.setWindowTitle("Zembrin Viewer - " + options.character);
   splitter.show();

   // Started before any Step, whichever of the three runs follows.
   dtCore::System::GetInstance().Start();
   int result = 0;
   if (!options.screenshot.isEmpty())
   {
      // One step renders one frame, which grab() then captures from the whole splitter, so both
      // views share one image.
      dtCore::System::GetInstance().Step();
      const QImage image = splitter.grab().toImage();
      // QImage picks the image format from the file's suffix.
      if (!image.save(options.screenshot))
      {
         std::fprintf(stderr, "Could not write %s.\n", qPrintable(options.screenshot));
         result = 1;
      }
   }
   else if (options.measureSeconds > 0.0)
   {
      MeasureFramesPerSecond(splitter, options.measureSeconds);
   }
   else
   {
      // Steps the system from the Qt event loop until the window closes and exec() returns.
      dtQt::DeltaStepper stepper;
      stepper.Start();
      application.exec();
      stepper.Stop();
   }
   // Reached by all three runs, including a failed save, which only sets the result.
   dtCore::System::GetInstance().Stop();
   return result;
}
