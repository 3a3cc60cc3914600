// The ZembrinViewer program: one character file in one view, saved as a picture.
#include "ViewerTestSupport.h"

#include "ConvertedSample.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace
{
   // Pictures go under the staged build folder so they can be inspected after a run.
   const QString PICTURES = QStringLiteral(ZEMBRIN_STAGE_DIR "/test_pictures/");

   /// Runs the viewer with the arguments; its exit code.
   int RunViewer(const QStringList& arguments)
   {
      QProcess viewer;
      // Forwarded channels send the viewer's output into the test log.
      viewer.setProcessChannelMode(QProcess::ForwardedChannels);
      viewer.start(QStringLiteral(ZEMBRIN_STAGE_DIR "/ZembrinViewer"), arguments);
      // A viewer still running after 120 seconds is killed and reported as -1, as is a crash, so
      // neither can pass as a real exit code.
      if (!viewer.waitForFinished(120000))
      {
         viewer.kill();
         return -1;
      }
      return viewer.exitStatus() == QProcess::NormalExit ? viewer.exitCode() : -1;
   }

   /// Screenshots of one character in every display mode (shaded, wireframe, both).
   std::vector<QImage> ShootModes(const QString& character, const QString& name, const QStringList& extra)
   {
      std::vector<QImage> images;
      // The modes run in the order shaded, wireframe, both, and the comparisons below rely on that
      // order.
      for (const QString mode : {"shaded", "wireframe", "both"})
      {
         const QString file = PICTURES + "viewer_" + name + "_" + mode + ".png";
         // Removing the old picture first keeps a stale file from passing when the viewer writes
         // none.
         QFile::remove(file);
         const QStringList arguments = QStringList{"--mode", mode, "--size", "300x400", "--label", name,
                                                   "--screenshot", file, character} + extra;
         EXPECT_EQ(RunViewer(arguments), 0) << mode.toStdString();
         // A missing picture loads as a null image and then fails the size check; RGB32 gives
         // every image one format for pixel counting.
         images.push_back(QImage(file).convertToFormat(QImage::Format_RGB32));
      }
      return images;
   }

   /// In every mode a figure stands in the middle third of the view (below the
   /// label), and the modes differ.
   void ExpectFigureInEveryMode(const std::vector<QImage>& images)
   {
      ASSERT_EQ(images.size(), 3u);
      // The top 40 rows hold the label and are left out of both regions.
      const QRect belowLabel(0, 40, 300, 360);
      const QRect middleThird(100, 40, 100, 360);
      for (const QImage& image : images)
      {
         ASSERT_EQ(image.size(), QSize(300, 400));
         const int figure = CountNonBackground(image, belowLabel);
         EXPECT_GT(figure, 1000);
         // More than 80 percent of the figure's pixels must lie in the middle 100 columns: with
         // 2000 figure pixels, more than 1600.
         EXPECT_GT(CountNonBackground(image, middleThird), figure * 8 / 10);
      }
      // Each pair of modes must differ in more than 500 pixels.
      EXPECT_GT(CountDifferent(images[0], images[1]), 500) << "wireframe differs from shaded";
      EXPECT_GT(CountDifferent(images[2], images[0]), 500) << "both differs from shaded";
      EXPECT_GT(CountDifferent(images[2], images[1]), 500) << "both differs from wireframe";
   }
}

TEST(ViewerProgram, ShowsCallyInEveryDisplayMode)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   CharacterFiles files;
   // The scale option shrinks cally by a factor of 0.01 so the figure fits the view.
   ExpectFigureInEveryMode(ShootModes(files.Cally(), "cally", {"--scale", "0.01"}));
}

TEST(ViewerProgram, ShowsTheConvertedRamsisSampleInEveryDisplayMode)
{
   ZembrinTest::TempDir folder;
   const std::string character = ZembrinTest::ConvertSample("Adult175.exp", folder.Path());
   // An empty path means the conversion failed.
   ASSERT_FALSE(character.empty()) << "the sample export did not convert";
   ExpectFigureInEveryMode(ShootModes(QString::fromStdString(character), "converted", {}));
}

TEST(ViewerProgram, FailsClearlyOnAMissingFileAndBadOptions)
{
   CharacterFiles files;
   const QString picture = PICTURES + "viewer_missing.png";
   QFile::remove(picture);
   // A missing file gives exit code 1 and no picture, while an unknown mode and an empty argument
   // list both give 2.
   EXPECT_EQ(RunViewer({"--screenshot", picture, files.Write("x.xml", "") + ".missing"}), 1);
   EXPECT_FALSE(QFile::exists(picture));
   EXPECT_EQ(RunViewer({"--mode", "sketchy", "a.xml"}), 2);
   EXPECT_EQ(RunViewer({}), 2);
}

TEST(ViewerProgram, RefusesAPlatformThatCannotShowOpenGLViews)
{
   const QString picture = PICTURES + "viewer_no_opengl.png";
   // Both platforms used to crash when the window was shown (offscreen only with
   // a display); offscreen without one wrote an empty picture and reported success.
   for (const QString platform : {"minimal", "offscreen"})
   {
      QFile::remove(picture);
      QProcess viewer;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      // Each Qt platform plugin tried here cannot provide an OpenGL view.
      environment.insert("QT_QPA_PLATFORM", platform);
      viewer.setProcessEnvironment(environment);
      viewer.start(QStringLiteral(ZEMBRIN_STAGE_DIR "/ZembrinViewer"),
                   {"--screenshot", picture, QStringLiteral(ZEMBRIN_STAGE_DIR "/zembrin_data/retarget_model/avatar.xml")});
      ASSERT_TRUE(viewer.waitForFinished(120000)) << platform.toStdString();
      EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit) << platform.toStdString();
      EXPECT_EQ(viewer.exitCode(), 1) << platform.toStdString();
      // Standard error is not forwarded here, so it can be read back and must carry the message.
      EXPECT_TRUE(viewer.readAllStandardError().contains("Could not create a view window")) << platform.toStdString();
      // No picture may be written when the view cannot be made.
      EXPECT_FALSE(QFile::exists(picture)) << platform.toStdString();
   }
}
