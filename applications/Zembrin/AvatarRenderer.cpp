/*
 * Shows one Cal3D character in a Delta3D application, shaded, as wireframe or both, with an
 * on-screen label, caption and hint, optional world and bone axes, and named markers. LoadCharFile
 * empties the shared database, loads the file and hands the model to ShowModel, which puts the
 * same character node into both the shaded and the wireframe group; the groups hung under the
 * scene root decide the display mode. After each frame, PostFrame moves the bone axes with the
 * skeleton, fits the 2D screens to the view's shape, passes user camera moves to a linked view and
 * frames the character again after a resize. ViewFrom places the camera so that every posed vertex
 * of this character, and of a shown framing partner, fills a fixed share of the view.
 */
#include "AvatarRenderer.h"

#include "LogReasons.h"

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


#include <cal3d/bone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>

#include <QDir>

#include <algorithm>
#include <cmath>

#include <vector>

namespace
{
   // Source name under which the load messages are logged.
   const char* const LOAD_SOURCE = "AvatarRenderer::LoadCharFile";

   // Height in units of the 2D overlay screens; their width follows the view's shape each frame.
   const double LABEL_SCREEN_HEIGHT = 1024.0;

   // Length of each bone axis in model units, with the label scale and the axis field that
   // SetPointAxesEnabled switches.
   const float BONE_AXIS_LENGTH = 0.025f;
   const float BONE_AXIS_CHARACTER_SCALE = 5.0f;
   const int BONE_AXIS_LABEL_FIELD = dtCore::PointAxis::LABELS;

   // Three unlit lines from the origin, each 2 units long: red along X, green along Y and blue
   // along Z. Each colour is pushed twice so that both ends of a line get it.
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
      // Six vertices make three separate line segments.
      geometry->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, 6));
      osg::StateSet* state = geometry->getOrCreateStateSet();
      state->setAttributeAndModes(new osg::LineWidth(1.0f), osg::StateAttribute::ON);
      state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
      osg::ref_ptr<osg::Geode> geode = new osg::Geode;
      geode->addDrawable(geometry.get());
      return geode;
   }

   /// Texts on a screen are drawn unlit and over everything.
   osg::ref_ptr<osg::Geode> MakeScreenGeode()
   {
      osg::ref_ptr<osg::Geode> geode = new osg::Geode;
      osg::StateSet* state = geode->getOrCreateStateSet();
      state->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
      // Together with the screen camera's post-render order and its depth-only clear, this keeps
      // texts in front of the scene.
      state->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF);
      return geode;
   }

   /// A framed figure's outermost vertex lies at this share of the way from
   /// the view's middle to its edge.
   const double FRAME_FILL = 0.9;

   /// Every vertex of the character where its skeleton puts it, as drawn: a
   /// changed skeleton moves the vertices away from where the meshes hold them.
   void AddPosedVertices(CalModel& model, std::vector<osg::Vec3>& points)
   {
      // Brings each bone's bone-space transform up to the current pose before the vertices are
      // moved.
      CalSkeleton* skeleton = model.getSkeleton();
      skeleton->calculateState();
      CalCoreModel& core = *model.getCoreModel();
      for (int id = 0; id < core.getCoreMeshCount(); ++id)
      {
         CalCoreMesh* mesh = core.getCoreMesh(id);
         // A mesh id without a mesh contributes no vertices.
         for (CalCoreSubmesh* submesh : mesh != nullptr ? mesh->getVectorCoreSubmesh() : std::vector<CalCoreSubmesh*>())
         {
            for (const CalCoreSubmesh::Vertex& vertex : submesh->getVectorVertex())
            {
               CalVector posed(0.0f, 0.0f, 0.0f);
               float weights = 0.0f;
               // Each influence rotates and then translates the vertex by its bone's bone-space
               // transform, and the results are blended by weight.
               for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
               {
                  CalBone* bone = skeleton->getBone(influence.boneId);
                  if (bone == nullptr)
                  {
                     continue;
                  }
                  CalVector moved = vertex.position;
                  moved *= bone->getRotationBoneSpace();
                  moved += bone->getTranslationBoneSpace();
                  posed += moved * influence.weight;
                  weights += influence.weight;
               }
               // Divided by the weight sum, so weights of 0.3 and 0.3 still give their average. A
               // vertex whose bones are all missing stays at its mesh position.
               const CalVector& shown = weights > 0.0f ? posed / weights : vertex.position;
               points.emplace_back(shown.x, shown.y, shown.z);
            }
         }
      }
   }

   // A red 5 mm cube whose centre is raised by half its size, so that it rests on the origin, with
   // the name as yellow text in the YZ plane. MoveMarker moves the returned transform.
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

// Facing -Y by default, so the camera placed in Config at -5 on Y looks at the character's front.
// Config runs last because it uses the groups and texts built here.
AvatarRenderer::AvatarRenderer()
   : QObject()
   , dtABC::Application("", nullptr)
   , mWireframeGroup(new osg::Group)
   , mShadedGroup(new osg::Group)
   , mBoneBasisGroup(new osg::Group)
   , mDatabase(&dtAnim::Cal3DDatabase::GetInstance())
   , mLabelSwitch(new osg::Switch)
   , mLabel(new osgText::Text)
   , mCaption(new osgText::Text)
   , mHint(new osgText::Text)
   , mFacing(0.0f, -1.0f, 0.0f)
   , mLinkedView(nullptr)
   , mFramingPartner(nullptr)
   , mFramedSide(NOT_FRAMED)
   , mFramedAspect(0.0)
   , mCharacterShown(true)
{
   Config();
}

AvatarRenderer::~AvatarRenderer() = default;

void AvatarRenderer::Config()
{
   // The base configuration makes the viewer, the camera and the window that the steps below use.
   dtABC::Application::Config();
   // Escape in a view must not end that view's frames.
   GetCompositeViewer()->setKeyEventSetsDone(0);


   // Without automatic near and far planes, the planes set here and in ViewFrom are the ones used;
   // only the near plane is changed here.
   GetCamera()->SetNearFarCullingMode(dtCore::Camera::NO_AUTO_NEAR_FAR);
   double fieldOfView = 0.0;
   double aspectRatio = 0.0;
   double nearPlane = 0.0;
   double farPlane = 0.0;
   GetCamera()->GetPerspectiveParams(fieldOfView, aspectRatio, nearPlane, farPlane);
   GetCamera()->SetPerspectiveParams(fieldOfView, aspectRatio, 0.25, farPlane);

   // The orbit motion model turns keyboard and mouse input into camera moves around a target.
   mMotionModel = new dtCore::OrbitMotionModel(GetKeyboard(), GetMouse());
   mMotionModel->SetTarget(GetCamera());
   // Noted as placed here, so that no first frame takes it for the user's move
   // and hands it to the linked view, over a character framed before that frame.
   dtCore::Transform cameraPlacement;
   // Camera 5 units in front and 1 unit up, looking level at height 1; the orbit distance of 5
   // matches that gap.
   cameraPlacement.Set(osg::Vec3(0.0f, -5.0f, 1.0f), osg::Vec3(0.0f, 0.0f, 1.0f), osg::Vec3(0.0f, 0.0f, 1.0f));
   SetCameraPlacement(cameraPlacement, 5.0f);

   // The scene's own light is replaced by one positional light at (-10, -10, 10) with half-grey
   // diffuse and specular.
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

   // The wireframe state is built first; SetShaded then makes shaded the starting mode. The world
   // axes go into the bone basis group, which is off the scene until ShowBoneBasis.
   BuildWireframeState();
   SetShaded();
   BuildLabel();
   mBoneBasisGroup->addChild(MakeWorldAxes().get());
}

void AvatarRenderer::BuildWireframeState()
{
   // OVERRIDE makes these states win over the character's own state sets below the group.
   const int overrideOn = osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE;
   osg::StateSet* state = mWireframeGroup->getOrCreateStateSet();
   // The negative offset pulls the lines towards the camera, so in shaded wireframe mode they draw
   // over the surfaces instead of flickering with them.
   state->setAttributeAndModes(new osg::PolygonOffset(-1.0f, -1.0f), overrideOn);
   state->setAttributeAndModes(new osg::PolygonMode(osg::PolygonMode::FRONT_AND_BACK, osg::PolygonMode::LINE),
                               overrideOn);
   // A default material with lighting and texturing off draws every line in one plain colour.
   state->setAttributeAndModes(new osg::Material, overrideOn);
   state->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
   state->setTextureMode(0, GL_TEXTURE_2D, osg::StateAttribute::OFF | osg::StateAttribute::OVERRIDE);
}

// A 2D camera with fixed coordinates that renders after the main camera and clears only depth, so
// it draws over the scene's colours. The 1280-unit width lasts only until the first frame resizes
// it.
osg::ref_ptr<osg::Camera> AvatarRenderer::MakeScreen() const
{
   osg::ref_ptr<osg::Camera> screen = new osg::Camera;
   screen->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
   screen->setProjectionMatrixAsOrtho2D(0, 1280, 0, LABEL_SCREEN_HEIGHT);
   screen->setViewMatrix(osg::Matrix::identity());
   screen->setClearMask(GL_DEPTH_BUFFER_BIT);
   screen->setRenderOrder(osg::Camera::POST_RENDER, 0);
   return screen;
}

void AvatarRenderer::BuildLabel()
{
   osg::ref_ptr<osg::Camera> screen = MakeScreen();
   osg::ref_ptr<osg::Geode> geode = MakeScreenGeode();
   geode->setName("simpleTest");

   mLabel->setFont(dtUtil::LoadFont("fonts/times.ttf"));
   // Near the top left of the 1024-unit-high screen.
   mLabel->setPosition(osg::Vec3(20.0f, 980.0f, 0.0f));
   mLabel->setColor(osg::Vec4(1.0f, 0.96f, 0.56f, 1.0f));
   mLabel->setCharacterSize(45.0f, 1.0f);
   geode->addDrawable(mLabel.get());
   screen->addChild(geode.get());

   // The label screen is the switch's first child; KeepLabelUndistorted reads it back as child 0,
   // and SetCharacterVisible turns it on and off.
   mLabelSwitch->addChild(screen.get(), true);
   GetScene()->GetSceneNode()->addChild(mLabelSwitch.get());

   mCaptionScreen = MakeScreen();
   osg::ref_ptr<osg::Geode> captions = MakeScreenGeode();
   // Caption and hint share a second screen outside the switch, so they stay when the character is
   // hidden.
   for (osgText::Text* text : {mCaption.get(), mHint.get()})
   {
      text->setFont(dtUtil::LoadFont("fonts/times.ttf"));
      text->setColor(osg::Vec4(0.85f, 0.85f, 0.85f, 1.0f));
      text->setCharacterSize(40.0f, 1.0f);
      captions->addDrawable(text);
   }
   // The hint is centred on its position, the middle of the view; the caption is placed from its
   // bottom-left corner.
   mHint->setAlignment(osgText::TextBase::CENTER_CENTER);
   mCaptionScreen->addChild(captions.get());
   GetScene()->GetSceneNode()->addChild(mCaptionScreen.get());
}

void AvatarRenderer::SetCaption(const std::string& caption, const std::string& hint)
{
   mCaption->setText(caption);
   mHint->setText(hint);
}

// Attachments are updated first so the bone axes follow this frame's pose. Camera moves are noted
// before the resize check, so a user's move clears the framing and is not undone by reframing.
void AvatarRenderer::PostFrame(double)
{
   if (mCharacter.valid())
   {
      mAttachments->Update(*mCharacter->GetCal3DWrapper());
   }
   KeepLabelUndistorted();
   NoteCameraMoves();
   KeepFramedOnResize();
}

// 0 when there is no viewport or it has no height. A framing done then records 0, so the first
// real size differs and frames again.
double AvatarRenderer::ViewportAspect()
{
   const osg::Viewport* viewport = GetCamera()->GetOSGCamera()->getViewport();
   return viewport != nullptr && viewport->height() > 0 ? viewport->aspectRatio() : 0.0;
}

void AvatarRenderer::KeepFramedOnResize()
{
   // Also frames anew a character framed before the view had its size.
   if (mFramedSide != NOT_FRAMED && ViewportAspect() != mFramedAspect)
   {
      ViewFrom(static_cast<ViewSide>(mFramedSide));
   }
}

void AvatarRenderer::KeepLabelUndistorted()
{
   // The screens are 1024 units high and as wide as the view's shape makes
   // them, so that the letters keep their proportions; in a view too narrow
   // for the label the screen grows (downwards from its top) until it fits.
   const osg::Viewport* viewport = GetCamera()->GetOSGCamera()->getViewport();
   // Skipped until the view has a size, which also keeps the aspect ratio from being 0.
   if (viewport == nullptr || viewport->height() <= 0 || viewport->width() <= 0)
   {
      return;
   }
   const osg::BoundingBox& label = mLabel->getBoundingBox();
   const double labelRight = label.valid() ? label.xMax() + 20.0 : 0.0;
   // An 800x600 view gives a width of 1365.3, a height of 1024 and a bottom of 0. A 300x600 view
   // with a label ending at 700 gives width max(512, 720) = 720, height 1440 and bottom -416, so
   // the letters shrink but keep their shape.
   const double width = std::max(LABEL_SCREEN_HEIGHT * viewport->aspectRatio(), labelRight);
   const double height = width / viewport->aspectRatio();
   const double bottom = LABEL_SCREEN_HEIGHT - height;
   for (osg::Camera* screen : {static_cast<osg::Camera*>(mLabelSwitch->getChild(0)), mCaptionScreen.get()})
   {
      screen->setProjectionMatrixAsOrtho2D(0, width, bottom, LABEL_SCREEN_HEIGHT);
   }
   // The caption sits 20 units inside the bottom-left corner.
   mCaption->setPosition(osg::Vec3(20.0f, float(bottom + 20.0), 0.0f));
   mHint->setPosition(osg::Vec3(float(width / 2.0), float(bottom + height / 2.0), 0.0f));
   // A long hint breaks into lines within the view.
   mHint->setMaximumWidth(float(width * 0.9));
}

void AvatarRenderer::SetFacing(const osg::Vec3& facing)
{
   // Normalized because SideDirection uses it directly as a unit direction.
   mFacing = facing;
   mFacing.normalize();
}

// The unit direction from the character towards the camera for each side, indexed by the side, so
// the array order must follow ViewSide's order with TOP last. right is the facing crossed with up,
// the character's right.
osg::Vec3 AvatarRenderer::SideDirection(ViewSide side) const
{
   const osg::Vec3 up(0.0f, 0.0f, 1.0f);
   const osg::Vec3 right = mFacing ^ up;
   // Straight down the orbit would lose its sense of up: stay a degree short.
   const osg::Vec3 above = up * std::cos(osg::DegreesToRadians(1.0f)) + mFacing * std::sin(osg::DegreesToRadians(1.0f));
   const osg::Vec3 directions[] = {mFacing, -mFacing, -right, right, above};
   return directions[side];
}

void AvatarRenderer::ViewFrom(ViewSide side)
{
   std::vector<osg::Vec3> points;
   if (mCharacter.valid())
   {
      AddPosedVertices(*mCharacter->GetCal3DWrapper()->GetCalModel(), points);
   }
   // Without a character or vertices, the camera and the framing stay as they are.
   if (points.empty())
   {
      return;
   }
   // A shown partner's vertices are added, so two renderers that frame each other get the same box
   // and distance.
   if (mFramingPartner != nullptr && mFramingPartner->mCharacter.valid() && mFramingPartner->mCharacterShown)
   {
      AddPosedVertices(*mFramingPartner->mCharacter->GetCal3DWrapper()->GetCalModel(), points);
   }
   osg::BoundingBox box;
   for (const osg::Vec3& point : points)
   {
      box.expandBy(point);
   }
   const osg::Vec3 centre = box.center();
   dtCore::Transform placement;
   // Placed at unit distance only to get the camera's axes for this side.
   placement.Set(centre + SideDirection(side), centre, osg::Vec3(0.0f, 0.0f, 1.0f));
   const osg::Vec3 right = placement.GetRight();
   const osg::Vec3 up = placement.GetUp();
   const osg::Vec3 back = -placement.GetForward();

   double fieldOfView = 0.0;
   double aspectRatio = 0.0;
   double nearPlane = 0.0;
   double farPlane = 0.0;
   GetCamera()->GetPerspectiveParams(fieldOfView, aspectRatio, nearPlane, farPlane);
   // The half-angle tangent of the vertical opening, scaled by the 0.9 fill; the horizontal one
   // follows from the aspect ratio.
   const double tanVertical = std::tan(osg::DegreesToRadians(fieldOfView) / 2.0) * FRAME_FILL;
   const double tanHorizontal = tanVertical * aspectRatio;
   // The nearest distance from the centre at which every vertex lies inside
   // the framed share of both opening angles (or the view's, whichever binds).
   double distance = 0.0;
   // A vertex with sideways offset s and depth t towards the camera needs s / (d - t) at most the
   // tangent, that is d at least t + s / tan. With a 30° vertical angle the scaled tangent is
   // 0.241, so a vertex 1 m above the centre needs at least 4.15 m.
   for (const osg::Vec3& point : points)
   {
      const osg::Vec3 offset = point - centre;
      const double towardsCamera = offset * back;
      distance = std::max({distance, towardsCamera + std::fabs(offset * right) / tanHorizontal,
                           towardsCamera + std::fabs(offset * up) / tanVertical});
   }
   // This also turns away a distance of 0 and NaN, for example with an aspect ratio of 0.
   if (!(distance > 0.0))
   {
      return;
   }
   // Planes from the figure's size, so that centimetres and metres both show.
   GetCamera()->SetPerspectiveParams(fieldOfView, aspectRatio, distance / 100.0, distance * 100.0);
   placement.Set(centre + SideDirection(side) * float(distance), centre, osg::Vec3(0.0f, 0.0f, 1.0f));
   SetCameraPlacement(placement, float(distance));
   mFramedSide = side;
   // The view's shape at framing time, which KeepFramedOnResize compares against.
   mFramedAspect = ViewportAspect();
}

// Picks the side whose direction is closest to the direction from the target back to the camera,
// the largest dot product; on a tie the earlier side stays.
AvatarRenderer::ViewSide AvatarRenderer::GetNearestSide()
{
   dtCore::Transform placement;
   GetCamera()->GetTransform(placement);
   const osg::Vec3 forward = placement.GetForward();
   // The side whose direction is closest to where the camera looks from.
   int nearest = FRONT;
   for (int side = FRONT; side <= TOP; ++side)
   {
      if (-(forward * SideDirection(ViewSide(side))) > -(forward * SideDirection(ViewSide(nearest))))
      {
         nearest = side;
      }
   }
   return static_cast<ViewSide>(nearest);
}

void AvatarRenderer::GetCameraPlacement(dtCore::Transform& placement, float& distance)
{
   GetCamera()->GetTransform(placement);
   // The distance is the orbit model's, so it can be handed on unchanged.
   distance = mMotionModel->GetDistance();
}

void AvatarRenderer::SetCameraPlacement(const dtCore::Transform& placement, float distance)
{
   GetCamera()->SetTransform(placement);
   mMotionModel->SetDistance(distance);
   // Read back right after the move, so that NoteCameraMoves does not count this placement as the
   // user's.
   mLastViewMatrix = GetCamera()->GetOSGCamera()->getViewMatrix();
   // Placed from elsewhere (ViewFrom notes its own framing after this).
   mFramedSide = NOT_FRAMED;
}

// The matrices must match exactly. The linked view records the placement it is given through
// SetCameraPlacement, so it does not pass the move back again.
void AvatarRenderer::NoteCameraMoves()
{
   // Only the user moves the camera between frames; placements made here
   // have already been noted.
   const osg::Matrixd& view = GetCamera()->GetOSGCamera()->getViewMatrix();
   if (view == mLastViewMatrix)
   {
      return;
   }
   mLastViewMatrix = view;
   // The user's placement stays as it is when the view changes its shape.
   mFramedSide = NOT_FRAMED;
   if (mLinkedView != nullptr)
   {
      dtCore::Transform placement;
      float distance = 0.0f;
      GetCameraPlacement(placement, distance);
      mLinkedView->SetCameraPlacement(placement, distance);
   }
}

dtAnim::Cal3DModelWrapper* AvatarRenderer::LoadCharFile(const QString& filename, std::string* reason)
{
   dtUtil::Log& log = dtUtil::Log::GetInstance();
   log.LogMessage(LOAD_SOURCE, 356, "Loading file: " + filename.toStdString(), dtUtil::Log::LOG_DEBUG);

   // cdUp() on the file path gives its directory, which is appended to the data path so that files
   // named inside the character file can be found.
   QDir directory(filename);
   directory.cdUp();
   dtCore::SetDataFilePathList(dtCore::GetDataFilePathList() + ";" + directory.path().toStdString() + ";");

   // The old character leaves the scene before the shared database and its loader caches are
   // emptied.
   ClearCharacter();
   mDatabase->TruncateDatabase();
   mDatabase->PurgeLoaderCaches();

   // The database logs why a character could not be loaded; it never throws.
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model;
   {
      // Collects the reasons logged during this Load only; they are copied out before it goes out
      // of scope. A null reason is allowed.
      const LogReasons reasons;
      model = mDatabase->Load(filename.toStdString());
      if (reason != nullptr)
      {
         *reason = reasons.GetText();
      }
   }
   // The old character is already gone, so after a failure no character is shown.
   if (!model.valid())
   {
      log.LogMessage(LOAD_SOURCE, 370, "Problem encountered loading file.  See log file.", dtUtil::Log::LOG_ERROR);
      return nullptr;
   }
   return ShowModel(model.get());
}

// The same node goes into both groups, so changing the mode only moves groups and never reloads.
// Each character gets a new attachment controller, against which its bone axes are built.
dtAnim::Cal3DModelWrapper* AvatarRenderer::ShowModel(dtAnim::Cal3DModelWrapper* model)
{
   ClearCharacter();
   mCharacter = new dtAnim::CharDrawable(model);
   mAttachments = new dtAnim::AttachmentController;
   mShadedGroup->addChild(mCharacter->GetOSGNode());
   mWireframeGroup->addChild(mCharacter->GetOSGNode());
   RebuildBoneAxes();
   return mCharacter->GetCal3DWrapper();
}

void AvatarRenderer::ClearCharacter()
{
   // Does nothing when no character is shown.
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
   // Clearing the group also drops the world axes it held; without a character it stays empty.
   mBoneBasisGroup->removeChildren(0, mBoneBasisGroup->getNumChildren());
   if (!mCharacter.valid())
   {
      return;
   }
   std::vector<std::string> boneNames;
   mCharacter->GetCal3DWrapper()->GetCoreBoneNames(boneNames);
   for (const std::string& boneName : boneNames)
   {
      // A hot spot named after the bone and parented to it, so the axis follows that bone's pose.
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

      // The controller moves the axis in PostFrame; the group only draws it.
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
   // Both groups are removed first so that none is added twice; removing a child that is not there
   // does nothing.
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
      // A world-axes copy is added on each call with true.
      mBoneBasisGroup->addChild(MakeWorldAxes().get());
      // Added once: a second copy would survive the removal below.
      if (!root->containsNode(mBoneBasisGroup.get()))
      {
         root->addChild(mBoneBasisGroup.get());
      }
   }
   else
   {
      // The group leaves the scene with its children, which show again on the next call with true.
      root->removeChild(mBoneBasisGroup.get());
   }
}

void AvatarRenderer::SetPointAxesEnabled(bool enabled)
{
   // Runs through every point axis in the program, not only this renderer's.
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
   // Read by a framing partner's ViewFrom, which skips a hidden character.
   mCharacterShown = visible;
   osg::Group* root = GetScene()->GetSceneNode();
   root->removeChild(mShadedGroup.get());
   root->removeChild(mWireframeGroup.get());
   if (visible)
   {
      // Only the shaded group comes back, whatever mode was set before hiding.
      root->addChild(mShadedGroup.get());
      mLabelSwitch->setAllChildrenOn();
   }
   else
   {
      mLabelSwitch->setAllChildrenOff();
      // The bone and world axes are dropped, not hidden; RebuildBoneAxes or ShowBoneBasis builds
      // them again.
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
      // The first call for a name makes the marker at the position and adds it to the scene root.
      osg::ref_ptr<osg::MatrixTransform> marker = MakeMarker(name);
      marker->setMatrix(osg::Matrix::translate(position));
      GetScene()->GetSceneNode()->addChild(marker.get());
      mMarkers[name] = marker.get();
      return;
   }
   osg::Group* root = GetScene()->GetSceneNode();
   // Later calls move a marker only while it is still under the scene root.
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
      // Mask 0 keeps the marker out of traversals, so it is not drawn.
      found->second->setNodeMask(visible ? 1u : 0u);
   }
}

void AvatarRenderer::ResetAttachments()
{
   // A new controller drops every attachment; the bone axes are then rebuilt against it.
   mAttachments = new dtAnim::AttachmentController;
   RebuildBoneAxes();
}
