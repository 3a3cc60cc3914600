/*
 * Finds a reshaping of the loaded figure that brings chosen body measures to the values asked for.
 * Solve checks the targets and builds a Body from the pristine posed figure. It then measures a
 * working copy after each Body::Apply with a vector of eight controls. Iterate moves the active
 * controls by a quasi-Newton search, and every measurement counts in mPasses. Only when the
 * targets are reached and the seam gap stays under its tolerance is the same deformation written
 * into the original core model, with the measured values in mReached. Every failure goes through
 * Fail, which leaves the reason in mProblem.
 */
#include <Morvex/MeasureTargetSolver.h>

#include <Morvex/CoreModelCopy.h>
#include <Morvex/FigureMeasurement.h>

#include "MeshGeometry.h"
#include "SkinnedPose.h"

#include <dtAnim/cal3ddatabase.h>
#include <dtAnim/cal3dmodelwrapper.h>

#include <cal3d/corebone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/quaternion.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace Morvex
{
   namespace
   {
      /// One control per measure, in the order of the target keys.
      enum Control
      {
         // Each value indexes x, KEYS, IDENTITY, LOWEST, HIGHEST and STEP. DEPTH, the last, scales
         // the body front to back and is judged as mass, so MEASURES stops before it.
         SCALE,
         LEGS,
         ARMS,
         SHOULDERS,
         CHEST,
         WAIST,
         HIP,
         DEPTH,
         CONTROL_COUNT
      };
      // The request keys, so a target's key selects its control; GetTargetKeys exposes this list.
      const char* const KEYS[CONTROL_COUNT] = {"stature",
                                               "crotch_height",
                                               "span",
                                               "shoulder_breadth",
                                               "chest_circumference",
                                               "waist_circumference",
                                               "hip_circumference",
                                               "mass"};
      // The FigureMeasurement measure read for each control below DEPTH; mass is derived from body
      // volume in Solve instead.
      const FigureMeasurement::Measure MEASURES[DEPTH] = {
         FigureMeasurement::STATURE,          FigureMeasurement::CROTCH_HEIGHT,
         FigureMeasurement::SPAN,             FigureMeasurement::SHOULDER_BREADTH,
         FigureMeasurement::CHEST_CIRCUMFERENCE, FigureMeasurement::WAIST_CIRCUMFERENCE,
         FigureMeasurement::HIP_CIRCUMFERENCE};
      /// The controls of the input figure: scales 1, shoulders moved by 0 m.
      const double IDENTITY[CONTROL_COUNT] = {1.0, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0, 1.0};
      /// What the figure can become: beyond these it is no longer a body.
      const double LOWEST[CONTROL_COUNT] = {0.25, 0.6, 0.4, -0.08, 0.5, 0.5, 0.5, 0.4};
      // Iterate clamps every step into these bounds, and a clamp marks the target as out of reach.
      // SHOULDERS is an outward shift in metres; every other control is a factor.
      const double HIGHEST[CONTROL_COUNT] = {4.0, 1.6, 2.0, 0.12, 2.0, 2.0, 2.0, 2.5};
      /// Finite-difference steps of the first Jacobian.
      const double STEP[CONTROL_COUNT] = {1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3, 1e-3};
      /// The solver aims well inside the tolerances (1 mm, 0.5 %), so that
      /// saving and reading back cannot push a measure out.
      const double LENGTH_AIM = 0.0002;
      const double SHARE_AIM = 0.001;
      // These looser bounds decide only which targets the failure message names; convergence uses
      // the tighter aims above.
      const double LENGTH_TOLERANCE = 0.001;
      const double SHARE_TOLERANCE = 0.005;
      // A seam gap in metres, 0.1 mm; Solve prints the gap in millimetres.
      const double SEAM_TOLERANCE = 0.0001;
      // Caps the calls of the measure, counting the first measurement and one per Jacobian column.
      // With all eight controls active, 9 passes are spent before the first step, which leaves at
      // most 31 steps.
      const int MAX_PASSES = 40;

      // Chest, waist and hip circumferences and mass are judged as a share of their goal; the rest
      // are judged in absolute metres.
      bool IsShare(int control)
      {
         return control >= CHEST;
      }

      // Clamps t to [0, 1] and eases from 0 to 1 with flat ends, e.g. 0.25 gives 0.15625.
      double Smoothstep(double t)
      {
         t = std::min(1.0, std::max(0.0, t));
         return t * t * (3.0 - 2.0 * t);
      }

      // Four significant digits, then the unit, e.g. 1.75234 with "m" gives "1.752 m"; snprintf
      // truncates anything longer than the buffer.
      std::string Metres(double value, const char* unit)
      {
         char text[48];
         std::snprintf(text, sizeof text, "%.4g %s", value, unit);
         return text;
      }

      // Mass targets print in kilograms and all others in metres, e.g. "stature 1.8 m".
      std::string TargetText(int control, double value)
      {
         return std::string(KEYS[control]) + " " + Metres(value, control == DEPTH ? "kg" : "m");
      }

      /// Solves the small dense system a x = b (Gaussian elimination with
      /// partial pivoting); false when it is singular.
      bool SolveLinear(std::vector<std::vector<double>> a, std::vector<double> b, std::vector<double>& x)
      {
         // a and b are taken by value because elimination overwrites them. This keeps the caller's
         // Jacobian and residual intact for Broyden's update.
         const std::size_t n = b.size();
         for (std::size_t c = 0; c < n; ++c)
         {
            // Partial pivoting: the row with the largest magnitude in column c becomes the pivot,
            // which keeps every multiplier f at most 1 in size.
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < n; ++r)
            {
               pivot = std::fabs(a[r][c]) > std::fabs(a[pivot][c]) ? r : pivot;
            }
            // When even the largest pivot is below 1e-12, the column is practically dependent on
            // the others, and Iterate stops on the false result.
            if (std::fabs(a[pivot][c]) < 1e-12)
            {
               return false;
            }
            std::swap(a[c], a[pivot]);
            std::swap(b[c], b[pivot]);
            for (std::size_t r = c + 1; r < n; ++r)
            {
               const double f = a[r][c] / a[c][c];
               for (std::size_t k = c; k < n; ++k)
               {
                  a[r][k] -= f * a[c][k];
               }
               b[r] -= f * b[c];
            }
         }
         x.assign(n, 0.0);
         // Back substitution from the last row. The test comes before the decrement, so the
         // unsigned index runs from n-1 down to 0 and the loop ends there.
         for (std::size_t r = n; r-- > 0;)
         {
            double sum = b[r];
            for (std::size_t k = r + 1; k < n; ++k)
            {
               sum -= a[r][k] * x[k];
            }
            x[r] = sum / a[r][r];
         }
         return true;
      }
   }

   /// The pristine figure as posed, and the one deformation all controls make
   /// of it.
   class MeasureTargetSolver::Body
   {
   public:
      // Records every vertex's posed position and normal in mesh-then-vertex order. Apply,
      // FindLevels and CrotchLevel walk the meshes the same way and use that order as a shared
      // index. bottom and top start at 0, so mFloor is never above z = 0 and mTop is measured from
      // it. Joints, rotations and parents are stored per bone before FindLevels, which reads them.
      explicit Body(CalCoreModel& model)
      {
         const std::vector<BoneTransform> bones = PoseTransforms(model);
         float bottom = 0.0f, top = 0.0f;
         for (int id = 0; id < model.getCoreMeshCount(); ++id)
         {
            if (CalCoreMesh* mesh = model.getCoreMesh(id))
            {
               ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex) {
                  mPosed.push_back(PosedPosition(bones, vertex));
                  mNormals.push_back(PosedNormal(bones, vertex));
                  bottom = std::min(bottom, mPosed.back().z);
                  top = std::max(top, mPosed.back().z);
               });
            }
         }
         mFloor = bottom;
         mTop = double(top) - bottom;
         for (CalCoreBone* bone : model.getCoreSkeleton()->getVectorCoreBone())
         {
            mJoints.push_back(bone->getTranslationAbsolute());
            mRotations.push_back(bone->getRotationAbsolute());
            mParents.push_back(bone->getParentId());
         }
         FindLevels(model);
      }

      /// Why the figure cannot be deformed; empty when it can.
      const std::string& Problem() const { return mProblem; }

      /// Writes the deformed figure into a model of the same structure
      /// (the pristine one or a copy of it) as its bind pose.
      void Apply(const double* x, CalCoreModel& target) const
      {
         // Deforms each pristine absolute joint, then stores each bone's translation relative to
         // its parent. Vertices are rewritten from the pristine posed positions, so repeated calls
         // do not compound. The target must list its bones, meshes and vertices in the pristine
         // order.
         CalCoreSkeleton& skeleton = *target.getCoreSkeleton();
         std::vector<CalVector> joints;
         for (const CalVector& joint : mJoints)
         {
            joints.push_back(Deform(joint, x));
         }
         const std::vector<CalCoreBone*>& bones = skeleton.getVectorCoreBone();
         for (std::size_t b = 0; b < bones.size(); ++b)
         {
            CalVector translation = joints[b];
            const int parent = mParents[b];
            if (parent >= 0)
            {
               // Root bones keep their deformed absolute position. A child's offset from its
               // parent is turned into the parent's frame by the inverse of the parent's pristine
               // absolute rotation, which the deformation never changes.
               CalQuaternion undo = mRotations[parent];
               undo.conjugate();
               translation = joints[b] - joints[parent];
               translation *= undo;
            }
            bones[b]->setTranslation(translation);
         }
         // calculateState derives absolute transforms from the new relative translations before
         // they are made the bind pose.
         skeleton.calculateState();
         MakePoseTheBindPose(skeleton);
         std::size_t next = 0;
         for (int id = 0; id < target.getCoreMeshCount(); ++id)
         {
            if (CalCoreMesh* mesh = target.getCoreMesh(id))
            {
               ForEachVertex(*mesh, [&](int, int, CalCoreSubmesh::Vertex& vertex) {
                  vertex.position = Deform(mPosed[next], x);
                  // Normals stay as they were on the pristine posed figure; the deformation does
                  // not turn them.
                  vertex.normal = mNormals[next];
                  ++next;
               });
            }
         }
      }

   private:
      /// Frame and levels: the torso axis through the middle of the shoulder
      /// joints, the line between them, and the heights above the floor of
      /// crotch, hip joints, waist, chest and armpits.
      void FindLevels(CalCoreModel& model)
      {
         // The joint lambda reads a pristine absolute joint by bone name and reports whether the
         // skeleton has that bone.
         CalCoreSkeleton& skeleton = *model.getCoreSkeleton();
         auto joint = [&](const std::string& name, CalVector& at) {
            const int id = skeleton.getCoreBoneId(name);
            if (id >= 0)
            {
               at = mJoints[id];
            }
            return id >= 0;
         };
         const std::vector<std::string> leftArm = ArmBoneNames(true), rightArm = ArmBoneNames(false);
         const std::vector<std::string> leftLeg = LegBoneNames(true), rightLeg = LegBoneNames(false);
         const std::vector<std::string> torso = TorsoBoneNames();
         CalVector left, right, leftHip, rightHip, waist, chestLow, chestHigh;
         // Needs the first bone of each arm and each leg as shoulder and hip, and torso bones 1, 3
         // and 4 as waist, lower chest and upper chest. Any lack sets mProblem and leaves the
         // frame unset, and Solve stops on it.
         if (leftArm.empty() || rightArm.empty() || leftLeg.empty() || rightLeg.empty() || torso.size() < 5 ||
             !joint(leftArm[0], left) || !joint(rightArm[0], right) || !joint(leftLeg[0], leftHip) ||
             !joint(rightLeg[0], rightHip) || !joint(torso[1], waist) || !joint(torso[3], chestLow) ||
             !joint(torso[4], chestHigh))
         {
            mProblem = "the figure lacks the shoulder, hip or torso joints its measures are taken at";
            return;
         }
         // The frame ignores z. mLateral points from the right shoulder to the left in the
         // horizontal plane, and mShoulder is half that horizontal distance.
         mOrigin = (left + right) * 0.5f;
         mLateral = CalVector(left.x - right.x, left.y - right.y, 0.0f);
         mShoulder = 0.5 * mLateral.length();
         // The negated test also rejects NaN.
         if (!(mShoulder > 1e-6))
         {
            mProblem = "the shoulder joints lie above one another";
            return;
         }
         mLateral.normalize();
         // This is mLateral turned 90 degrees about z, so lateral, depth and height are mutually
         // perpendicular.
         mDepth = CalVector(-mLateral.y, mLateral.x, 0.0f);

         // The armpit: the lowest posed vertex that an arm bone moves.
         std::set<int> arm;
         for (const std::vector<std::string>* names : {&leftArm, &rightArm})
         {
            for (const std::string& name : *names)
            {
               arm.insert(skeleton.getCoreBoneId(name));
            }
         }
         double armpit = std::numeric_limits<double>::max();
         std::size_t next = 0;
         for (int id = 0; id < model.getCoreMeshCount(); ++id)
         {
            if (CalCoreMesh* mesh = model.getCoreMesh(id))
            {
               ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex& vertex) {
                  for (const CalCoreSubmesh::Influence& influence : vertex.vectorInfluence)
                  {
                     if (arm.count(influence.boneId) != 0 && influence.weight > 0.0f)
                     {
                        armpit = std::min(armpit, double(mPosed[next].z));
                     }
                  }
                  // next counts every vertex, influenced by an arm bone or not, so it stays
                  // aligned with mPosed.
                  ++next;
               });
            }
         }
         // All knots are heights above the floor. The hip is the mean of both hip joints, and the
         // chest is the mean of the lower and upper chest joints.
         mCrotch = CrotchLevel(model) - mFloor;
         mKnots[0] = mCrotch;
         mKnots[1] = 0.5 * (double(leftHip.z) + rightHip.z) - mFloor;
         mKnots[2] = double(waist.z) - mFloor;
         mKnots[3] = 0.5 * (double(chestLow.z) + chestHigh.z) - mFloor;
         mKnots[4] = armpit - mFloor;
         // The shoulder blend band is 2 % of the figure's height, e.g. 36 mm for 1.8 m.
         mBlend = 0.02 * mTop;
         for (int k = 1; k < 5; ++k)
         {
            // Profile needs strictly rising knots to find its interval and divide by its width; a
            // rise under 0.1 mm counts as not rising.
            if (!(mKnots[k] > mKnots[k - 1] + 1e-4))
            {
               mProblem = "the figure's crotch, hip, waist, chest and armpit levels are not one above the other";
               return;
            }
         }
      }

      /// The lowest posed vertex of the torso meshes, as the crotch height takes it.
      double CrotchLevel(CalCoreModel& model) const
      {
         // Gathers the mesh ids that FindBoneMeshId gives for the torso bones, then takes the
         // lowest posed z among those meshes' vertices. next advances on every vertex so the index
         // matches mPosed.
         std::set<int> torso;
         for (const std::string& name : TorsoBoneNames())
         {
            torso.insert(FindBoneMeshId(model, model.getCoreSkeleton()->getCoreBoneId(name)));
         }
         double lowest = std::numeric_limits<double>::max();
         std::size_t next = 0;
         for (int id = 0; id < model.getCoreMeshCount(); ++id)
         {
            if (CalCoreMesh* mesh = model.getCoreMesh(id))
            {
               ForEachVertex(*mesh, [&](int, int, const CalCoreSubmesh::Vertex&) {
                  if (torso.count(id) != 0)
                  {
                     lowest = std::min(lowest, double(mPosed[next].z));
                  }
                  ++next;
               });
            }
         }
         return lowest;
      }

      /// The torso's cross-section factor at a height: 1 at crotch and armpit
      /// level and beyond, the chest, waist and hip factors at their levels,
      /// a smooth cubic between (Catmull-Rom slopes, level at both ends).
      double Profile(double h, const double* x) const
      {
         if (h <= mKnots[0] || h >= mKnots[4])
         {
            return 1.0;
         }
         const double values[5] = {1.0, x[HIP], x[WAIST], x[CHEST], 1.0};
         // Finds k with mKnots[k] < h <= mKnots[k + 1]; the loop ends because h is below
         // mKnots[4]. E.g. h exactly at the waist knot stops at k = 1 with t = 1 and returns
         // x[WAIST].
         int k = 0;
         while (h > mKnots[k + 1])
         {
            ++k;
         }
         auto slope = [&](int i) {
            return i == 0 || i == 4 ? 0.0 : (values[i + 1] - values[i - 1]) / (mKnots[i + 1] - mKnots[i - 1]);
         };
         const double width = mKnots[k + 1] - mKnots[k];
         const double t = (h - mKnots[k]) / width;
         const double t2 = t * t, t3 = t2 * t;
         // Cubic Hermite basis in t; the slopes are per metre of height, so they are scaled by the
         // interval's width.
         return (2 * t3 - 3 * t2 + 1) * values[k] + (t3 - 2 * t2 + t) * width * slope(k) +
                (-2 * t3 + 3 * t2) * values[k + 1] + (t3 - t2) * width * slope(k + 1);
      }

      // Works in the shoulder frame: lateral and depth are the horizontal offsets from mOrigin
      // along mLateral and mDepth, and h is the height above the floor. The steps apply in order:
      // section, then shoulders, then legs, then the overall scale about mOrigin and mFloor. With
      // every control at IDENTITY the result is p again, up to float rounding.
      CalVector Deform(const CalVector& p, const double* x) const
      {
         const CalVector d(p.x - mOrigin.x, p.y - mOrigin.y, 0.0f);
         double lateral = double(d.x) * mLateral.x + double(d.y) * mLateral.y;
         double depth = double(d.x) * mDepth.x + double(d.y) * mDepth.y;
         double h = double(p.z) - mFloor;

         const double section = Profile(h, x);
         lateral *= section;
         depth *= section * x[DEPTH];

         // Shoulders and arms: only above the armpits, blended in below them.
         const double above = Smoothstep((h - (mKnots[4] - mBlend)) / mBlend);
         const double out = std::fabs(lateral);
         const double inner = 0.5 * mShoulder;
         // Only offsets beyond inner, half of mShoulder, move. E.g. mShoulder 0.2, lateral 0.3,
         // above 1, x[SHOULDERS] 0.02 and x[ARMS] 1.1 give a full ramp and shift = 0.02 + 0.1 ×
         // 0.1 = 0.03, so lateral becomes 0.33. The sign moves both sides outward.
         if (above > 0.0 && out > inner)
         {
            const double shift = x[SHOULDERS] * Smoothstep((out - inner) / (mShoulder - inner)) +
                                 std::max(0.0, out - mShoulder) * (x[ARMS] - 1.0);
            lateral += (lateral > 0.0 ? 1.0 : -1.0) * above * shift;
         }

         // Legs against trunk and head: the parts below and above the crotch
         // scaled apart, the whole kept as tall.
         const double legs = x[LEGS];
         // keep rescales so the top stays at mTop, and both branches meet at the crotch. E.g. mTop
         // 1.8, mCrotch 0.8, legs 1.1: keep = 1.8 / 1.88 ≈ 0.957, so the crotch goes to 0.88 ×
         // 0.957 ≈ 0.843 and the top stays at 1.8.
         const double keep = mTop / (mCrotch * legs + mTop - mCrotch);
         h = h < mCrotch ? h * legs * keep : (mCrotch * legs + h - mCrotch) * keep;

         const double s = x[SCALE];
         return CalVector(float(mOrigin.x + s * (lateral * mLateral.x + depth * mDepth.x)),
                          float(mOrigin.y + s * (lateral * mLateral.y + depth * mDepth.y)), float(mFloor + s * h));
      }

      // Indexed in the constructor's mesh-then-vertex order.
      std::vector<CalVector> mPosed;
      std::vector<CalVector> mNormals;
      // Absolute bind-pose joints, their rotations and parent ids, indexed by position in the
      // skeleton's bone vector.
      std::vector<CalVector> mJoints;
      std::vector<CalQuaternion> mRotations;
      std::vector<int> mParents;
      std::string mProblem;
      // The shoulder midpoint and the horizontal unit axes across and through the body.
      CalVector mOrigin, mLateral, mDepth;
      // The lowest posed z, capped at 0.
      double mFloor = 0.0;
      // The height from mFloor to the highest posed z.
      double mTop = 0.0;
      // Half the horizontal distance between the shoulder joints.
      double mShoulder = 0.0;
      // Equals mKnots[0]; Deform uses it to split legs from trunk.
      double mCrotch = 0.0;
      // The width of the band below the armpits over which the shoulder shift fades in.
      double mBlend = 0.0;
      /// Crotch, hip, waist, chest and armpit heights above the floor.
      double mKnots[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
   };

   // Built once on the first call, in Control order.
   const std::vector<std::string>& MeasureTargetSolver::GetTargetKeys()
   {
      static const std::vector<std::string> keys(KEYS, KEYS + CONTROL_COUNT);
      return keys;
   }

   bool MeasureTargetSolver::IsTargetKey(const std::string& key)
   {
      const std::vector<std::string>& keys = GetTargetKeys();
      return std::find(keys.begin(), keys.end(), key) != keys.end();
   }

   // weight is the figure's mass in kilograms and is needed only for a mass target.
   MeasureTargetSolver::MeasureTargetSolver(dtAnim::Cal3DModelWrapper* model, double weight)
      : mModel(model)
      , mWeight(weight)
      , mPasses(0)
   {
   }

   MeasureTargetSolver::~MeasureTargetSolver() = default;

   // Stores the reason and returns false, so a caller can end with return Fail(...).
   bool MeasureTargetSolver::Fail(const std::string& problem)
   {
      mProblem = problem;
      return false;
   }

   // Resets the reason, the pass count and the reached values on every call. Active controls are
   // gathered in Control order, not map order, so the Jacobian's rows and columns follow Control.
   bool MeasureTargetSolver::Solve(const std::map<std::string, double>& targets)
   {
      mProblem.clear();
      mPasses = 0;
      mReached.clear();
      CalCoreModel* core = mModel != nullptr ? mModel->GetCalCoreModel() : nullptr;
      if (core == nullptr || core->getCoreSkeleton() == nullptr)
      {
         return Fail("there is no figure to change");
      }
      std::vector<int> active;
      std::vector<double> goal;
      for (int c = 0; c < CONTROL_COUNT; ++c)
      {
         const auto target = targets.find(KEYS[c]);
         if (target != targets.end())
         {
            active.push_back(c);
            goal.push_back(target->second);
         }
      }
      // Every entry must be a known key with a finite positive value; the negated test rejects NaN
      // too. One bad entry fails the whole request.
      for (const auto& target : targets)
      {
         if (!IsTargetKey(target.first) || !(target.second > 0.0) || !std::isfinite(target.second))
         {
            return Fail(target.first + " " + Metres(target.second, "") + ": not a measure that can be asked");
         }
      }
      // With no targets, the call succeeds and the figure is left unchanged.
      if (active.empty())
      {
         return true;
      }
      const std::string conflict = Conflicts(targets);
      if (!conflict.empty())
      {
         return Fail(conflict);
      }
      // A mass target is derived from mWeight, so it needs a positive weight.
      if (targets.count(KEYS[DEPTH]) != 0 && !(mWeight > 0.0))
      {
         return Fail(TargetText(DEPTH, targets.at(KEYS[DEPTH])) +
                     ": the figure's weight is unknown (no mass data and no weight given), so no mass can be reached");
      }
      Body body(*core);
      if (!body.Problem().empty())
      {
         return Fail(body.Problem());
      }
      // Each pass deforms the working copy anew from the pristine figure.
      std::shared_ptr<CalCoreModel> copy = CopyCoreModel(*core);
      // work wraps the copy so FigureMeasurement can read it: the measure lambda writes x into
      // copy and reads it back through work.
      dtCore::RefPtr<dtAnim::Cal3DModelWrapper> work = dtAnim::Cal3DDatabase::CreateModel(copy);
      // Mass as FigureMeasurement estimates it: the weight times the body
      // volume over the pristine figure's.
      const double volume = FigureMeasurement::MeasureBodyVolume(*core);
      auto measure = [&](const double* controls, std::vector<double>& values) {
         body.Apply(controls, *copy);
         ++mPasses;
         const FigureMeasurement measured(work.get());
         values.clear();
         for (int c : active)
         {
            // Mass scales mWeight by the volume ratio, e.g. 70 kg with the volume grown by 10 %
            // gives 77 kg.
            values.push_back(c == DEPTH ? mWeight * measured.Get(FigureMeasurement::BODY_VOLUME) / volume
                                        : measured.Get(MEASURES[c]));
         }
      };
      double x[CONTROL_COUNT];
      std::copy(IDENTITY, IDENTITY + CONTROL_COUNT, x);
      std::vector<double> values;
      // The identity measurement gives the starting values that Iterate and its Jacobian
      // difference against.
      measure(x, values);
      for (std::size_t i = 0; i < active.size(); ++i)
      {
         // A non-finite value at the identity, or no positive pristine volume, means the measure
         // cannot be taken at all.
         if (!std::isfinite(values[i]) || !(volume > 0.0))
         {
            return Fail(std::string(KEYS[active[i]]) + ": the figure lacks the landmarks it is measured at");
         }
      }
      if (!Iterate(active, goal, x, values, measure))
      {
         return false;
      }
      // The seam gap is measured once, on the converged copy.
      const FigureMeasurement seams(work.get(), mModel);
      const double gap = seams.Get(FigureMeasurement::SEAM_GAP);
      if (!(gap < SEAM_TOLERANCE))
      {
         return Fail("the figure would open its seams by " + Metres(gap * 1000.0, "mm") + " to reach the targets");
      }
      // Solve writes the original model only here, after both the targets and the seam check have
      // passed.
      body.Apply(x, *core);
      for (std::size_t i = 0; i < active.size(); ++i)
      {
         // values holds the measures at the final x, which met every aim.
         mReached[KEYS[active[i]]] = values[i];
      }
      mReached["seam_gap"] = gap;
      return true;
   }

   // Crotch height must be below stature, and shoulder breadth below span, when both targets of a
   // pair are given. Equal values conflict too, e.g. both 0.9 m. Conflicts are joined with "; ",
   // and an empty result means none.
   std::string MeasureTargetSolver::Conflicts(const std::map<std::string, double>& targets)
   {
      // Pairs of which the first must be the shorter.
      const std::pair<int, int> shorter[] = {{LEGS, SCALE}, {SHOULDERS, ARMS}};
      std::string conflicts;
      for (const auto& pair : shorter)
      {
         const auto a = targets.find(KEYS[pair.first]);
         const auto b = targets.find(KEYS[pair.second]);
         if (a != targets.end() && b != targets.end() && !(a->second < b->second))
         {
            conflicts += (conflicts.empty() ? "" : "; ") + TargetText(pair.first, a->second) + " and " +
                         TargetText(pair.second, b->second) + " are in conflict: the first must be the shorter";
         }
      }
      return conflicts;
   }

   // Each round solves J step = goal − values, clamps the new controls into bounds, measures once
   // and updates J by Broyden's rank-one rule. It returns true as soon as every value is within
   // its aim. It stops on the pass limit, a singular J or a step clamped to nothing, and then
   // fails naming the targets.
   template <class Measure>
   bool MeasureTargetSolver::Iterate(const std::vector<int>& active, const std::vector<double>& goal,
                                     double* x, std::vector<double>& values, Measure measure)
   {
      const std::size_t n = active.size();
      // aim selects the tight convergence bound or the looser reporting one. Share bounds scale
      // with the goal, e.g. a 0.8 m waist goal allows a 0.8 mm aim and a 4 mm tolerance.
      auto missed = [&](std::size_t i, const std::vector<double>& v, bool aim) {
         const double miss = v[i] - goal[i];
         return IsShare(active[i]) ? std::fabs(miss) > (aim ? SHARE_AIM : SHARE_TOLERANCE) * goal[i]
                                   : std::fabs(miss) > (aim ? LENGTH_AIM : LENGTH_TOLERANCE);
      };
      // The first Jacobian by forward differences, then Broyden's updates.
      std::vector<std::vector<double>> jacobian(n, std::vector<double>(n, 0.0));
      std::vector<double> moved;
      // Each active control is nudged by STEP, measured and restored; column j is the change per
      // unit. E.g. stature rising 0.00175 m for a 0.001 scale step gives 1.75.
      for (std::size_t j = 0; j < n; ++j)
      {
         const int c = active[j];
         x[c] += STEP[c];
         measure(x, moved);
         x[c] -= STEP[c];
         for (std::size_t i = 0; i < n; ++i)
         {
            jacobian[i][j] = (moved[i] - values[i]) / STEP[c];
         }
      }
      // Holds the controls clamped on the most recent step only, since it is cleared each round.
      std::set<int> bounded;
      while (true)
      {
         bool done = true;
         for (std::size_t i = 0; i < n; ++i)
         {
            done = done && !missed(i, values, true);
         }
         if (done)
         {
            return true;
         }
         std::vector<double> residual(n), step;
         for (std::size_t i = 0; i < n; ++i)
         {
            residual[i] = goal[i] - values[i];
         }
         // The pass check comes before the step, so the loop never measures past MAX_PASSES.
         if (mPasses >= MAX_PASSES || !SolveLinear(jacobian, residual, step))
         {
            break;
         }
         bounded.clear();
         std::vector<double> taken(n);
         for (std::size_t j = 0; j < n; ++j)
         {
            const int c = active[j];
            // taken is the step actually made after clamping, and Broyden's update must use it
            // rather than the solved step.
            const double next = std::min(HIGHEST[c], std::max(LOWEST[c], x[c] + step[j]));
            if (next != x[c] + step[j])
            {
               bounded.insert(c);
            }
            taken[j] = next - x[c];
            x[c] = next;
         }
         measure(x, moved);
         double squared = 0.0;
         for (double t : taken)
         {
            squared += t * t;
         }
         // Adds error × taken / |taken|² to each row, so J maps the taken step onto the observed
         // change. E.g. with one control: J 1.75, taken 0.01, change 0.018, predicted 0.0175,
         // error 0.0005, and J becomes 1.75 + 0.0005 × 0.01 / 0.0001 = 1.8.
         for (std::size_t i = 0; squared > 0.0 && i < n; ++i)
         {
            double predicted = 0.0;
            for (std::size_t j = 0; j < n; ++j)
            {
               predicted += jacobian[i][j] * taken[j];
            }
            const double error = (moved[i] - values[i]) - predicted;
            for (std::size_t j = 0; j < n; ++j)
            {
               jacobian[i][j] += error * taken[j] / squared;
            }
         }
         values = moved;
         // A zero step means every active control is pinned at a bound in the solved direction, so
         // further rounds would only repeat it.
         if (squared == 0.0)
         {
            break;
         }
      }
      // Not reached: name what is out of reach.
      std::string names;
      for (std::size_t i = 0; i < n; ++i)
      {
         // Names each target outside the loose tolerance or clamped on the last step.
         if (missed(i, values, false) || bounded.count(active[i]) != 0)
         {
            names += (names.empty() ? "" : ", ") + TargetText(active[i], goal[i]) + " (reached " +
                     Metres(values[i], active[i] == DEPTH ? "kg" : "m") + ")";
         }
      }
      // Any clamping blames the bounds; otherwise the targets are reported as incompatible with
      // each other.
      return Fail(bounded.empty()
                     ? "cannot be reached together: " + names + " (the figure's proportions do not allow them at once)"
                     : "outside what the figure can become: " + names);
   }
}
