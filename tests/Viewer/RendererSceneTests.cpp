// Scene structure of the character renderer: display groups, markers, bone axes,
// loading failures. Runs on an X server (see CMakeLists.txt).
#include "ViewerTestSupport.h"

#include <dtCore/datafilepath.h>
#include <dtCore/pointaxis.h>
#include <dtCore/system.h>

#include <cal3d/cal3d.h>

#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{
   // Source name the loader tags its log messages with; the log checks below match on it together
   // with a number, the message text and the level.
   const char* const LOAD_SOURCE = "AvatarRenderer::LoadCharFile";

   // Each test gets a new AvatarRenderer and its own CharacterFiles; the helpers read the scene
   // root, whose children include the display groups, the bone basis group and the markers.
   class RendererScene : public ::testing::Test
   {
   protected:
      void SetUp() override
      {
         mRenderer = new AvatarRenderer;
      }

      osg::Group* Root()
      {
         return mRenderer->GetScene()->GetSceneNode();
      }

      // Whether a group is a child of the root is how display modes and hiding show or withdraw
      // it, so the tests check membership rather than node masks.
      bool InRoot(osg::Node* node)
      {
         return Root()->containsNode(node);
      }

      int RootIndex(osg::Node* node)
      {
         // Child indices give the draw order; osg's getChildIndex returns the child count for an
         // absent node, so this is called only after InRoot has held.
         return static_cast<int>(Root()->getChildIndex(node));
      }

      // Loads the cally fixture into this renderer; null means the load failed.
      dtAnim::Cal3DModelWrapper* LoadCally()
      {
         return mRenderer->LoadCharFile(mFiles.Cally());
      }

      CharacterFiles mFiles;
      dtCore::RefPtr<AvatarRenderer> mRenderer;
   };
}

TEST_F(RendererScene, StartsShadedWithLightAndLabelAndNoCharacter)
{
   EXPECT_TRUE(InRoot(mRenderer->GetShadedGroup()));
   EXPECT_FALSE(InRoot(mRenderer->GetWireframeGroup()));
   EXPECT_FALSE(InRoot(mRenderer->GetBoneBasisGroup()));
   EXPECT_EQ(mRenderer->GetCharacter(), nullptr);
   // A new renderer already holds one world axes node in the bone basis group, while the group
   // itself stays off the root until shown.
   EXPECT_EQ(mRenderer->GetBoneBasisGroup()->getNumChildren(), 1u) << "world axes, waiting to be shown";
   // The label asks for fonts/times.ttf; without one in the data path, a Times-metric font is used.
   ASSERT_NE(mRenderer->GetLabel()->getFont(), nullptr);
   EXPECT_NE(mRenderer->GetLabel()->getFont()->getFileName().find("LiberationSerif"), std::string::npos)
      << mRenderer->GetLabel()->getFont()->getFileName();
}

TEST_F(RendererScene, DisplayModesPlaceTheGroupsInOrder)
{
   // Shaded-wireframe attaches both groups with shaded first, so the wireframe is drawn after the
   // shaded figure.
   mRenderer->SetShadedWireframe();
   ASSERT_TRUE(InRoot(mRenderer->GetShadedGroup()));
   ASSERT_TRUE(InRoot(mRenderer->GetWireframeGroup()));
   EXPECT_LT(RootIndex(mRenderer->GetShadedGroup()), RootIndex(mRenderer->GetWireframeGroup()));

   mRenderer->SetWireframe();
   EXPECT_FALSE(InRoot(mRenderer->GetShadedGroup()));
   EXPECT_TRUE(InRoot(mRenderer->GetWireframeGroup()));

   // Counting before the repeated SetShaded shows that setting a mode already in force adds
   // nothing: the child count ends where the wireframe mode left it.
   const unsigned int children = Root()->getNumChildren();
   mRenderer->SetShaded();
   mRenderer->SetShaded();
   EXPECT_TRUE(InRoot(mRenderer->GetShadedGroup()));
   EXPECT_FALSE(InRoot(mRenderer->GetWireframeGroup()));
   EXPECT_EQ(Root()->getNumChildren(), children) << "a mode change never stacks groups";
}

TEST_F(RendererScene, LoadingTwoCharactersLeavesOneNodePerDisplayGroup)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ASSERT_NE(LoadCally(), nullptr);
   // The second load replaces the first character: each display group ends with one child, the
   // node of the current character, shared by both groups.
   ASSERT_NE(LoadCally(), nullptr);
   ASSERT_NE(mRenderer->GetCharacter(), nullptr);
   ASSERT_EQ(mRenderer->GetShadedGroup()->getNumChildren(), 1u);
   ASSERT_EQ(mRenderer->GetWireframeGroup()->getNumChildren(), 1u);
   EXPECT_EQ(mRenderer->GetShadedGroup()->getChild(0), mRenderer->GetCharacter()->GetOSGNode());
   EXPECT_EQ(mRenderer->GetWireframeGroup()->getChild(0), mRenderer->GetCharacter()->GetOSGNode());

   std::vector<std::string> bones;
   mRenderer->GetCharacter()->GetCal3DWrapper()->GetCoreBoneNames(bones);
   // After a load the world axes are gone and the group holds one axis per core bone, so a
   // skeleton of 40 bones gives 40 children.
   EXPECT_EQ(mRenderer->GetBoneBasisGroup()->getNumChildren(), bones.size()) << "one axis per bone, no world axes";
}

TEST_F(RendererScene, EveryLoadLogsAndExtendsTheDataPath)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   const QString file = mFiles.Cally();
   // A known start lets the appended folders be matched exactly.
   dtCore::SetDataFilePathList("first");
   LogCapture log;
   ASSERT_NE(mRenderer->LoadCharFile(file), nullptr);
   ASSERT_NE(mRenderer->LoadCharFile(file), nullptr);
   const std::string folder = QFileInfo(file).absolutePath().toStdString();
   // Each load appends the file's folder again, even when it is already listed: two loads of one
   // file give "first;" followed by the folder twice.
   EXPECT_EQ(dtCore::GetDataFilePathList(), "first;" + folder + ";" + folder);
   // The debug message names the file as it was passed in.
   EXPECT_TRUE(log.Contains(LOAD_SOURCE, 356, "Loading file: " + file.toStdString(), dtUtil::Log::LOG_DEBUG));
}

TEST_F(RendererScene, FailedLoadShowsNoCharacterAndLogsTheProblem)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ASSERT_NE(LoadCally(), nullptr);
   // Showing the bone basis before the failed load proves that the failure also clears axes that
   // were on display.
   mRenderer->ShowBoneBasis(true);
   LogCapture log;
   // Writing an empty file and adding a suffix gives a path in the fixture folder that does not
   // exist.
   EXPECT_EQ(mRenderer->LoadCharFile(mFiles.Write("missing.xml", "") + ".gone"), nullptr);
   EXPECT_EQ(mRenderer->GetCharacter(), nullptr);
   // A failed load still drops the previous character, so both groups end empty instead of keeping
   // the old figure.
   EXPECT_EQ(mRenderer->GetShadedGroup()->getNumChildren(), 0u);
   EXPECT_EQ(mRenderer->GetWireframeGroup()->getNumChildren(), 0u);
   EXPECT_EQ(mRenderer->GetBoneBasisGroup()->getNumChildren(), 0u) << "no axes of a character that is gone";
   EXPECT_TRUE(log.Contains(LOAD_SOURCE, 370, "Problem encountered loading file.  See log file.",
                            dtUtil::Log::LOG_ERROR));
   // Frames go on without a character.
   dtCore::System::GetInstance().Start();
   // Step drives frames only while the system is started, so Start must come first.
   dtCore::System::GetInstance().Step();
}

TEST_F(RendererScene, MalformedCharacterFileIsCaughtAndReported)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ASSERT_NE(LoadCally(), nullptr);
   // The skeleton element is never closed, so the XML is not well formed and the loader has to
   // catch the parse failure rather than let it escape.
   const QString broken = mFiles.Write("broken.xml", "<character name=\"x\"><skeleton fileName=\"a.csf\"></character>");
   LogCapture log;
   // Seeded with a non-null value so the null check below proves the call returned and assigned
   // null, and not that a throw skipped the assignment.
   dtAnim::Cal3DModelWrapper* model = reinterpret_cast<dtAnim::Cal3DModelWrapper*>(1);
   EXPECT_NO_THROW(model = mRenderer->LoadCharFile(broken));
   EXPECT_EQ(model, nullptr);
   EXPECT_EQ(mRenderer->GetCharacter(), nullptr);
   // As with a missing file, the earlier character's node is removed from the shaded group.
   EXPECT_EQ(mRenderer->GetShadedGroup()->getNumChildren(), 0u);
   EXPECT_TRUE(log.Contains(LOAD_SOURCE, 370, "Problem encountered loading file.  See log file.",
                            dtUtil::Log::LOG_ERROR));
}

TEST_F(RendererScene, MarkersAreCreatedOncePerNameMovedAndHidden)
{
   // Markers are added under the root after its existing children, so counting from here finds
   // only the new ones.
   const unsigned int children = Root()->getNumChildren();
   mRenderer->MoveMarker("HeadTop", osg::Vec3f(0.0f, 0.0f, 1.7f));
   mRenderer->MoveMarker("LeftHand", osg::Vec3f(0.5f, 0.0f, 1.0f));
   mRenderer->MoveMarker("HeadTop", osg::Vec3f(0.1f, 0.2f, 1.8f));
   // Three moves over two names add two markers: the second move of HeadTop reuses its transform.
   ASSERT_EQ(Root()->getNumChildren(), children + 2);

   osg::MatrixTransform* head = nullptr;
   for (unsigned int i = children; i < Root()->getNumChildren(); ++i)
   {
      // Each marker is a MatrixTransform whose first child carries the marker name, which is how
      // HeadTop is told apart from LeftHand.
      auto* marker = dynamic_cast<osg::MatrixTransform*>(Root()->getChild(i));
      ASSERT_NE(marker, nullptr);
      if (marker->getChild(0)->getName() == "HeadTop")
      {
         head = marker;
      }
   }
   ASSERT_NE(head, nullptr);
   // The translation is the last position passed, (0.1, 0.2, 1.8), not the first.
   EXPECT_EQ(head->getMatrix().getTrans(), osg::Vec3d(0.1f, 0.2f, 1.8f));

   mRenderer->SetMarkerVisible("HeadTop", false);
   // Hiding sets the node mask to 0 instead of detaching, so the marker keeps its place and
   // position.
   EXPECT_EQ(head->getNodeMask(), 0u);
   // An unknown name is ignored and creates no marker.
   mRenderer->SetMarkerVisible("NoSuchPoint", false);
   mRenderer->SetMarkerVisible("HeadTop", true);
   // Showing restores a mask of exactly 1.
   EXPECT_EQ(head->getNodeMask(), 1u);
}

TEST_F(RendererScene, HidingRemovesCharacterLabelMarkersAndAxesShowingBringsShadedBack)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   ASSERT_NE(LoadCally(), nullptr);
   mRenderer->MoveMarker("HeadTop", osg::Vec3f(0.0f, 0.0f, 1.7f));
   // The newest marker is the last root child; it is captured before hiding so its mask can be
   // checked afterwards.
   osg::Node* marker = Root()->getChild(Root()->getNumChildren() - 1);
   mRenderer->SetWireframe();
   mRenderer->ShowBoneBasis(true);

   mRenderer->SetCharacterVisible(false);
   EXPECT_FALSE(InRoot(mRenderer->GetShadedGroup()));
   EXPECT_FALSE(InRoot(mRenderer->GetWireframeGroup()));
   EXPECT_EQ(mRenderer->GetBoneBasisGroup()->getNumChildren(), 0u);
   EXPECT_EQ(marker->getNodeMask(), 0u);
   // The label sits three levels below a Switch whose child 0 carries it; that child is turned off
   // while the character is hidden.
   osg::Switch* labelSwitch = dynamic_cast<osg::Switch*>(mRenderer->GetLabel()->getParent(0)->getParent(0)->getParent(0));
   ASSERT_NE(labelSwitch, nullptr);
   EXPECT_FALSE(labelSwitch->getValue(0));

   mRenderer->SetCharacterVisible(true);
   // Showing always returns in shaded mode, even though wireframe was set before hiding.
   EXPECT_TRUE(InRoot(mRenderer->GetShadedGroup()));
   EXPECT_FALSE(InRoot(mRenderer->GetWireframeGroup()));
   EXPECT_TRUE(labelSwitch->getValue(0));
   EXPECT_EQ(marker->getNodeMask(), 1u);
   // The axes are not rebuilt on show; ResetAttachments rebuilds them from the loaded skeleton.
   EXPECT_EQ(mRenderer->GetBoneBasisGroup()->getNumChildren(), 0u) << "axes return with the next rebuild";
   mRenderer->ResetAttachments();
   EXPECT_GT(mRenderer->GetBoneBasisGroup()->getNumChildren(), 0u);
}

TEST_F(RendererScene, BoneBasisShowsOnceAndHides)
{
   mRenderer->ShowBoneBasis(true);
   mRenderer->ShowBoneBasis(true);
   // Each show call adds another world axes node to the one made at start: 1 plus 2 gives 3.
   EXPECT_EQ(mRenderer->GetBoneBasisGroup()->getNumChildren(), 3u) << "the first world axes and two more";
   EXPECT_TRUE(InRoot(mRenderer->GetBoneBasisGroup()));
   mRenderer->ShowBoneBasis(false);
   // Shows are not counted: one hide detaches the group however often it was shown.
   EXPECT_FALSE(InRoot(mRenderer->GetBoneBasisGroup())) << "shown twice, still hidden by one call";
}

TEST_F(RendererScene, PointAxesSwitchReachesBothRenderers)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   dtCore::RefPtr<AvatarRenderer> other = new AvatarRenderer;
   ASSERT_NE(LoadCally(), nullptr);
   ASSERT_NE(other->LoadCharFile(mFiles.Cally()), nullptr);
   // PointAxis keeps a process-wide registry, so with two characters loaded its count equals the
   // axes in both renderers' groups.
   const int count = dtCore::PointAxis::GetInstanceCount();
   ASSERT_EQ(count, int(mRenderer->GetBoneBasisGroup()->getNumChildren() + other->GetBoneBasisGroup()->getNumChildren()));

   // The switch acts on every registered axis, so one renderer's call reaches the other renderer's
   // axes too.
   mRenderer->SetPointAxesEnabled(false);
   for (int i = 0; i < count; ++i)
   {
      EXPECT_FALSE(dtCore::PointAxis::GetInstance(i)->IsEnabled(dtCore::PointAxis::LABELS));
   }
   other->SetPointAxesEnabled(true);
   for (int i = 0; i < count; ++i)
   {
      EXPECT_TRUE(dtCore::PointAxis::GetInstance(i)->IsEnabled(dtCore::PointAxis::LABELS));
   }
   // Releasing the other renderer frees its axes; after this renderer rebuilds, the registry holds
   // only its own axes.
   other = nullptr;
   mRenderer->ResetAttachments();
   EXPECT_EQ(dtCore::PointAxis::GetInstanceCount(), int(mRenderer->GetBoneBasisGroup()->getNumChildren()))
      << "released axes leave the registry";
}

TEST_F(RendererScene, BoneAxesFollowTheSkeletonEveryFrame)
{
   ZEMBRIN_REQUIRE_FIXTURE("cally");
   dtAnim::Cal3DModelWrapper* model = LoadCally();
   ASSERT_NE(model, nullptr);
   // Editing the core skeleton changes the bone data that the shown instance is built from.
   CalCoreSkeleton* core = model->GetCalCoreModel()->getCoreSkeleton();
   // The bone id doubles as the index of that bone's axis in the bone basis group, which holds one
   // axis per core bone in id order.
   const int boneId = core->getCoreBoneId("Cally Spine");
   ASSERT_GE(boneId, 0);
   // Turn the root bone, as an animation or a bone rotation would.
   CalCoreBone* root = core->getCoreBone(core->getVectorRootCoreBoneId().front());
   CalQuaternion turn(0.0f, 0.0f, 0.38268343f, 0.92387953f);
   CalQuaternion rotation = root->getRotation();
   rotation *= turn;
   root->setRotation(rotation);
   dtCore::System::GetInstance().Start();
   // One frame lets the model recompute absolute bone transforms and the renderer copy them into
   // the axes.
   dtCore::System::GetInstance().Step();

   std::vector<std::string> names;
   model->GetCoreBoneNames(names);
   osg::MatrixTransform* axis = dynamic_cast<osg::MatrixTransform*>(mRenderer->GetBoneBasisGroup()->getChild(boneId));
   ASSERT_NE(axis, nullptr);
   CalBone* bone = model->GetCalModel()->getSkeleton()->getBone(boneId);
   const CalVector position = bone->getTranslationAbsolute();
   // The shown translation must match the bone's absolute translation within 1e-3.
   const osg::Vec3 shown = axis->getMatrix().getTrans();
   EXPECT_NEAR(shown.x(), position.x, 1e-3);
   EXPECT_NEAR(shown.y(), position.y, 1e-3);
   EXPECT_NEAR(shown.z(), position.z, 1e-3);
   // The axis's x direction is the bone's x axis as Cal3D turns it.
   CalVector boneX(1.0f, 0.0f, 0.0f);
   boneX *= bone->getRotationAbsolute();
   // transform3x3 applies only the rotation part of the axis matrix to (1, 0, 0), giving the
   // axis's x direction without its translation.
   const osg::Vec3 shownX = osg::Matrix::transform3x3(osg::Vec3(1.0f, 0.0f, 0.0f), axis->getMatrix());
   EXPECT_NEAR(shownX.x(), boneX.x, 1e-4);
   EXPECT_NEAR(shownX.y(), boneX.y, 1e-4);
   EXPECT_NEAR(shownX.z(), boneX.z, 1e-4);
}
