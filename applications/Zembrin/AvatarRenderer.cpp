#include "AvatarRenderer.h"

#include <dtCore/datafilepath.h>
#include <dtCore/pointaxis.h>
#include <dtCore/positionallight.h>
#include <dtUtil/fontlookup.h>
#include <dtUtil/hotspotdefinition.h>
#include <dtUtil/log.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/LineWidth>
#include <osg/Material>
#include <osg/PolygonMode>
#include <osg/PolygonOffset>
#include <osg/ShapeDrawable>


#include <QDir>

#include <vector>

namespace
{
   const char* const LOAD_SOURCE = "AvatarRenderer::LoadCharFile";

   const double LABEL_SCREEN_HEIGHT = 1024.0;

   const float BONE_AXIS_LENGTH = 0.025f;
   const float BONE_AXIS_CHARACTER_SCALE = 5.0f;
   const int BONE_AXIS_LABEL_FIELD = dtCore::PointAxis::LABELS;

   osg::ref_ptr<osg::Geode> MakeWorldAxes()
   {
      const osg::Vec3 origin(0.0f, 0.0f, 0.0f);
      osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
      vertices->push_back(origin);
      vertices->push_back(origin + osg::Vec3(2.0f, 0.0f, 0.0f));
      vertices->push_back(origin);
      vertices->push_back(origin + osg::Vec3(0.0f, 2.0f, 0.0f));
      vertices->push_back(origin);
      vertices->push_back(origin + osg::Vec3(0.0f, 0.0f, 2.0f));
      osg::ref_ptr<osg::Vec4Array> colors = new osg::Vec4Array;
      const osg::Vec4 axisColors[] = {osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f), osg::Vec4(0.0f, 1.0f, 0.0f, 1.0f),
                                      osg::Vec4(0.0f, 0.0f, 1.0f, 1.0f)};
      for (const osg::Vec4& color : axisColors)
      {
         colors->push_back(color);
         colors->push_back(color);
      }
      osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
      geometry->setVertexArray(vertices.get());
      geometry->setColorArray(colors.get(), osg::Array::BIND_PER_VERTEX);
      geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 6));
      osg::StateSet* state = geometry->getOrCreateStateSet();
      state->setAttributeAndModes(new osg::LineWidth(1.0f), osg::StateAttribute::ON);
      state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
      osg::ref_ptr<osg::Geode> geode = new osg::Geode;
      geode->addDrawable(geometry.get());
      return geode;
   }

   osg::ref_ptr<osg::MatrixTransform> MakeMarker(const std::string& name)
   {
      osg::ref_ptr<osg::ShapeDrawable> box =
         new osg::ShapeDrawable(new osg::Box(osg::Vec3(0.0f, 0.0f, 0.0025f), 0.005f));
      box->setColor(osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f));
      osg::ref_ptr<osgText::Text> text = new osgText::Text;
      text->setCharacterSize(0.04f, 1.0f);
      text->setColor(osg::Vec4(1.0f, 1.0f, 0.0f, 1.0f));
      text->setText(name);
      text->setPosition(osg::Vec3(-0.00125f, -0.00125f, 0.0026315788f));
      text->setAxisAlignment(osgText::TextBase::REVERSED_YZ_PLANE);
      osg::ref_ptr<osg::Geode> geode = new osg::Geode;
      geode->setName(name);
      geode->addDrawable(box.get());
      geode->addDrawable(text.get());
      osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform;
      transform->addChild(geode.get());
      return transform;
   }
}

AvatarRenderer::AvatarRenderer()
   : QObject()
   , dtABC::Application("", nullptr)
   , mWireframeGroup(new osg::Group)
   , mShadedGroup(new osg::Group)
   , mBoneBasisGroup(new osg::Group)
   , mDatabase(&dtAnim::Cal3DDatabase::GetInstance())
   , mLabelSwitch(new osg::Switch)
   , mLabel(new osgText::Text)
{
   Config();
}

AvatarRenderer::~AvatarRenderer() = default;

void AvatarRenderer::Config()
{
   dtABC::Application::Config();
   // Escape in a view must not end that view's frames.
   GetCompositeViewer()->setKeyEventSetsDone(0);

   dtCore::Transform cameraPlacement;
   cameraPlacement.Set(osg::Vec3(0.0f, -5.0f, 1.0f), osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 0.0f, 1.0f));
   GetCamera()->SetTransform(cameraPlacement);

   GetCamera()->SetNearFarCullingMode(dtCore::Camera::NO_AUTO_NEAR_FAR);
   double fieldOfView = 0.0;
   double aspectRatio = 0.0;
   double nearPlane = 0.0;
   double farPlane = 0.0;
   GetCamera()->GetPerspectiveParams(fieldOfView, aspectRatio, nearPlane, farPlane);
   GetCamera()->SetPerspectiveParams(fieldOfView, aspectRatio, 0.25, farPlane);

   mMotionModel = new dtCore::OrbitMotionModel(GetKeyboard(), GetMouse());
   mMotionModel->SetTarget(GetCamera());
   mMotionModel->SetDistance(5.0f);

   GetScene()->UseSceneLight(false);
   dtCore::RefPtr<dtCore::PositionalLight> light =
      new dtCore::PositionalLight(0, "defaultPositonalLight", dtCore::PositionalLight::GLOBAL);
   light->SetDiffuse(0.5f, 0.5f, 0.5f, 1.0f);
   light->SetSpecular(0.5f, 0.5f, 0.5f, 1.0f);
   light->SetEnabled(true);
   dtCore::Transform lightPlacement;
   lightPlacement.SetTranslation(osg::Vec3(-10.0f, -10.0f, 10.0f));
   light->SetTransform(lightPlacement);
   GetScene()->AddChild(*light);

   BuildWireframeState();
   SetShaded();
   BuildLabel();
   mBoneBasisGroup->addChild(MakeWorldAxes().get());
}

void AvatarRenderer::BuildWireframeState()
{
   const int overrideOn = osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;
   osg::StateSet* state = mWireframeGroup->getOrCreateStateSet();
   state->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -1.0f), overrideOn);
   state->setAttributeAndModes(new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE),
                               overrideOn);
   state->setAttributeAndModes(new osg::Material, overrideOn);
   state->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
   state->setTextureMode(0, GL_TEXTURE_2D, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
}

void AvatarRenderer::BuildLabel()
{
   osg::ref_ptr<osg::Camera> screen = new osg::Camera;
   screen->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
   screen->setProjectionMatrixAsOrtho2D(0, 1280, 0, LABEL_SCREEN_HEIGHT);
   screen->setViewMatrix(osg::Matrix::identity());
   screen->setClearMask(GL_DEPTH_BUFFER_BIT);
   screen->setRenderOrder(osg::Camera::POST_RENDER, 0);

   osg::ref_ptr<osg::Geode> geode = new osg::Geode;
   geode->setName("simpleTest");
   osg::StateSet* state = geode->getOrCreateStateSet();
   state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
   state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);

   mLabel->setFont(dtUtil::LoadFont("fonts/times.ttf"));
   mLabel->setPosition(osg::Vec3(20.0f, 980.0f, 0.0f));
   mLabel->setColor(osg::Vec4(1.0f, 0.96f, 0.56f, 1.0f));
   mLabel->setCharacterSize(45.0f, 1.0f);
   geode->addDrawable(mLabel.get());
   screen->addChild(geode.get());

   mLabelSwitch->addChild(screen.get(), true);
   GetScene()->GetSceneNode()->addChild(mLabelSwitch.get());
}

void AvatarRenderer::PostFrame(double)
{
   if (mCharacter.valid())
   {
      mAttachments->Update(*mCharacter->GetCal3DWrapper());
   }
   KeepLabelUndistorted();
}

void AvatarRenderer::KeepLabelUndistorted()
{
   // The label's screen is 1024 units high; its width follows the view's shape,
   // so that the letters keep their proportions in any view (1280 wide at 5:4).
   const osg::Viewport* viewport = GetCamera()->GetOSGCamera()->getViewport();
   auto* screen = static_cast<osg::Camera*>(mLabelSwitch->getChild(0));
   if (viewport != nullptr && viewport->height() > 0)
   {
      screen->setProjectionMatrixAsOrtho2D(0, LABEL_SCREEN_HEIGHT * viewport->aspectRatio(), 0, LABEL_SCREEN_HEIGHT);
   }
}

dtAnim::Cal3DModelWrapper* AvatarRenderer::LoadCharFile(const QString& filename)
{
   dtUtil::Log& log = dtUtil::Log::GetInstance();
   log.LogMessage(LOAD_SOURCE, 356, "Loading file: " + filename.toStdString(), dtUtil::Log::LOG_DEBUG);

   QDir directory(filename);
   directory.cdUp();
   dtCore::SetDataFilePathList(dtCore::GetDataFilePathList() + ";" + directory.path().toStdString() + ";");

   ClearCharacter();
   mDatabase->TruncateDatabase();
   mDatabase->PurgeLoaderCaches();

   // The database logs why a character could not be loaded; it never throws.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = mDatabase->Load(filename.toStdString());
   if (!model.valid())
   {
      log.LogMessage(LOAD_SOURCE, 370, "Problem encountered loading file.  See log file.", dtUtil::Log::LOG_ERROR);
      return nullptr;
   }

   mCharacter = new dtAnim::CharDrawable(model.get());
   mAttachments = new dtAnim::AttachmentController;
   mShadedGroup->addChild(mCharacter->GetOSGNode());
   mWireframeGroup->addChild(mCharacter->GetOSGNode());
   RebuildBoneAxes();
   return mCharacter->GetCal3DWrapper();
}

void AvatarRenderer::ClearCharacter()
{
   if (mCharacter.valid())
   {
      mShadedGroup->removeChild(mCharacter->GetOSGNode());
      mWireframeGroup->removeChild(mCharacter->GetOSGNode());
      mCharacter = nullptr;
      // The old skeleton's axes go with it, also when no new character follows.
      RebuildBoneAxes();
   }
}

void AvatarRenderer::RebuildBoneAxes()
{
   mBoneBasisGroup->removeChildren(0, mBoneBasisGroup->getNumChildren());
   if (!mCharacter.valid())
   {
      return;
   }
   std::vector<std::string> boneNames;
   mCharacter->GetCal3DWrapper()->GetCoreBoneNames(boneNames);
   for (const std::string& boneName : boneNames)
   {
      dtUtil::HotSpotDefinition spot;
      spot.mName = boneName;
      spot.mParentName = boneName;

      dtCore::RefPtr<dtCore::PointAxis> axis = new dtCore::PointAxis;
      axis->SetLength(dtCore::PointAxis::XAXIS, BONE_AXIS_LENGTH);
      axis->SetLength(dtCore::PointAxis::YAXIS, BONE_AXIS_LENGTH);
      axis->SetLength(dtCore::PointAxis::ZAXIS, BONE_AXIS_LENGTH);
      axis->SetCharacterScale(BONE_AXIS_CHARACTER_SCALE);
      axis->Enable(BONE_AXIS_LABEL_FIELD);
      axis->SetLabel(dtCore::PointAxis::XAXIS, boneName);
      axis->SetLabelColor(dtCore::PointAxis::XAXIS, dtCore::PointAxis::YELLOW);

      mAttachments->AddAttachment(*axis, spot);
      mBoneBasisGroup->addChild(axis->GetOSGNode());
   }
}

void AvatarRenderer::SetModelLabel(const std::string& label)
{
   mLabel->setText(label);
}

void AvatarRenderer::ShowOnly(osg::Group* first, osg::Group* second)
{
   osg::Group* root = GetScene()->GetSceneNode();
   root->removeChild(mShadedGroup.get());
   root->removeChild(mWireframeGroup.get());
   root->addChild(first);
   if (second != nullptr)
   {
      root->addChild(second);
   }
}

void AvatarRenderer::SetShaded()
{
   ShowOnly(mShadedGroup.get());
}

void AvatarRenderer::SetWireframe()
{
   ShowOnly(mWireframeGroup.get());
}

void AvatarRenderer::SetShadedWireframe()
{
   ShowOnly(mShadedGroup.get(), mWireframeGroup.get());
}

void AvatarRenderer::ShowBoneBasis(bool show)
{
   osg::Group* root = GetScene()->GetSceneNode();
   if (show)
   {
      mBoneBasisGroup->addChild(MakeWorldAxes().get());
      // Added once: a second copy would survive the removal below.
      if (!root->containsNode(mBoneBasisGroup.get()))
      {
         root->addChild(mBoneBasisGroup.get());
      }
   }
   else
   {
      root->removeChild(mBoneBasisGroup.get());
   }
}

void AvatarRenderer::SetPointAxesEnabled(bool enabled)
{
   for (int i = 0; i < dtCore::PointAxis::GetInstanceCount(); ++i)
   {
      dtCore::PointAxis* axis = dtCore::PointAxis::GetInstance(i);
      if (enabled)
      {
         axis->Enable(BONE_AXIS_LABEL_FIELD);
      }
      else
      {
         axis->Disable(BONE_AXIS_LABEL_FIELD);
      }
   }
}

void AvatarRenderer::SetCharacterVisible(bool visible)
{
   osg::Group* root = GetScene()->GetSceneNode();
   root->removeChild(mShadedGroup.get());
   root->removeChild(mWireframeGroup.get());
   if (visible)
   {
      root->addChild(mShadedGroup.get());
      mLabelSwitch->setAllChildrenOn();
   }
   else
   {
      mLabelSwitch->setAllChildrenOff();
      mBoneBasisGroup->removeChildren(0, mBoneBasisGroup->getNumChildren());
   }
   for (const auto& marker : mMarkers)
   {
      SetMarkerVisible(marker.first, visible);
   }
}

void AvatarRenderer::MoveMarker(const std::string& name, const osg::Vec3f& position)
{
   auto found = mMarkers.find(name);
   if (found == mMarkers.end())
   {
      osg::ref_ptr<osg::MatrixTransform> marker = MakeMarker(name);
      marker->setMatrix(osg::Matrix::translate(position));
      GetScene()->GetSceneNode()->addChild(marker.get());
      mMarkers[name] = marker.get();
      return;
   }
   osg::Group* root = GetScene()->GetSceneNode();
   if (root->containsNode(found->second))
   {
      found->second->setMatrix(osg::Matrix::translate(position));
   }
}

void AvatarRenderer::SetMarkerVisible(const std::string& name, bool visible)
{
   auto found = mMarkers.find(name);
   if (found != mMarkers.end() && GetScene()->GetSceneNode()->containsNode(found->second))
   {
      found->second->setNodeMask(visible ? 1u : 0u);
   }
}

void AvatarRenderer::ResetAttachments()
{
   mAttachments = new dtAnim::AttachmentController;
   RebuildBoneAxes();
}
