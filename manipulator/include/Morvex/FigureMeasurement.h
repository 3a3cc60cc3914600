#ifndef MORVEX_FIGUREMEASUREMENT_H
#define MORVEX_FIGUREMEASUREMENT_H

#include <cal3d/vector.h>

#include <set>
#include <string>
#include <vector>

class CalCoreModel;

namespace dtAnim
{
   class Cal3DModelWrapper;
}

namespace Morvex
{
   /// Body measures of a character as its skeleton poses it (the figure the
   /// renderer shows and a reload of the saved files gives), taken as ISO
   /// 7250-1 takes them where it defines them; lengths in metres.
   ///
   /// Landmarks come from the special points (eyes, middle fingertips) and from
   /// the body regions of the skeleton last validated (joints of the arm, leg
   /// and torso bones, the meshes of the torso, the head and the legs):
   /// - stature: the vertical extent of the posed vertices including the plane
   ///   z = 0, the height the character is saved with; the floor is the lowest
   ///   posed vertex (or z = 0 when the figure stands above it);
   /// - eye height: the mean of the two eye points above the floor; without
   ///   them, the head's eye level found on its mesh (EyeLevel);
   /// - shoulder height: the acromion, the top of the shoulder's skin straight
   ///   above each shoulder joint (first arm bone), mean of both sides;
   /// - elbow height: the elbow joint with the upper arm hanging straight down,
   ///   the shoulder joint's height less the upper arm's segment length; the
   ///   figure itself is not posed;
   /// - crotch height: the lowest vertex of the torso meshes; knee height: the
   ///   mean of the two knee joints (second leg bone);
   /// - span: horizontal distance between the two middle fingertips; without
   ///   them, the figure's extent along the line between the shoulder joints;
   /// - shoulder breadth: horizontal distance between the shoulder joints;
   /// - chest and hip circumference: the perimeter of the convex hull of the
   ///   horizontal section through the torso and leg meshes, as a tape lies
   ///   around it, midway between the fourth and fifth torso joints and at the
   ///   hip joints (first leg bone); hip breadth is that hip section's extent
   ///   from one hip joint toward the other;
   /// - waist circumference: the natural waist, the smallest such girth of the
   ///   torso meshes between the iliac crest (second torso joint) and the
   ///   lowest ribs (fourth torso joint), searched so finely that a level
   ///   shifted by a micrometre changes it by far less than a millimetre;
   /// - body volume (litres): the volume the posed skin encloses, every mesh's
   ///   open rim closed by a flat fan (rims on a seam close each other);
   ///   torso volume likewise of the torso meshes alone;
   /// - mass (kg): the input's weight times the body volume over the input's
   ///   body volume; not a number when that weight is not known;
   /// - seam gap: with a reference (the same character before a change), the
   ///   largest distance between two posed vertices that lay on the same point
   ///   in the reference's bind pose; vertices are matched by mesh name,
   ///   submesh and index.
   /// A measure whose landmarks the character lacks is not a number.
   class FigureMeasurement
   {
   public:
      enum Measure
      {
         STATURE,
         EYE_HEIGHT,
         SHOULDER_HEIGHT,
         ELBOW_HEIGHT,
         CROTCH_HEIGHT,
         KNEE_HEIGHT,
         SPAN,
         SHOULDER_BREADTH,
         HIP_BREADTH,
         CHEST_CIRCUMFERENCE,
         WAIST_CIRCUMFERENCE,
         HIP_CIRCUMFERENCE,
         SEAM_GAP,
         BODY_VOLUME,
         TORSO_VOLUME,
         MASS,
         MEASURE_COUNT
      };

      /// Measures the model now; the seam gap only when a reference is given
      /// (it may be the model itself: then the gaps its skeleton opens). The
      /// mass needs the weight of the reference (of the model itself without
      /// one) in kilograms; a weight not greater than 0 is unknown.
      explicit FigureMeasurement(dtAnim::Cal3DModelWrapper* model, dtAnim::Cal3DModelWrapper* reference = nullptr,
                                 double referenceWeight = -1.0);

      /// The measure in its unit (GetUnit), or not a number.
      double Get(Measure measure) const { return mValues[measure]; }
      /// Every measure, in the order of Measure.
      std::vector<double> GetAll() const { return std::vector<double>(mValues, mValues + MEASURE_COUNT); }

      /// "Stature", "Eye height", ... as shown to the user.
      static const char* GetLabel(Measure measure);
      /// "stature", "eye_height", ... for scripts.
      static const char* GetKey(Measure measure);
      /// "m", "l" or "kg".
      static const char* GetUnit(Measure measure);

      /// The stature alone: one pass over the posed vertices.
      static float MeasurePosedHeight(CalCoreModel& model);
      /// The body volume alone, and the torso volume alone, in litres.
      static double MeasureBodyVolume(CalCoreModel& model);
      static double MeasureTorsoVolume(CalCoreModel& model);
      /// Length of the bone's segment, from its parent's joint to its joint as
      /// posed, in metres. A bone the model no longer has but the reference
      /// has (it was cut) measures from its parent's joint to the farthest
      /// vertex of the parent's mesh along the reference's segment. Not a
      /// number when neither applies.
      static double MeasureSegmentLength(CalCoreModel& model, const std::string& bone,
                                         CalCoreModel* reference = nullptr);

   private:
      void PoseAll(CalCoreModel& model);
      void MeasureLandmarks(dtAnim::Cal3DModelWrapper& model);
      void MeasureShoulders(CalCoreModel& model);
      void MeasureSections(CalCoreModel& model);
      void MeasureWaist(CalCoreModel& model);
      void MeasureVolumes(CalCoreModel& model, CalCoreModel* reference, double referenceWeight);
      void MeasureSeams(CalCoreModel& model, CalCoreModel& reference);
      /// Horizontal extent of the posed figure along the line from one point to another.
      double Extent(const CalVector& from, const CalVector& to) const;
      /// The eye level found on the head's mesh, for a figure without eye points.
      double EyeLevelFromMesh(CalCoreModel& model) const;
      /// Posed position of a named bone's joint; false when there is no such bone.
      bool Joint(CalCoreModel& model, const std::string& bone, CalVector& joint) const;

      /// Posed vertices, mesh by mesh and submesh by submesh.
      std::vector<CalVector> mPosed;
      /// Where each mesh's submeshes begin in mPosed.
      std::vector<std::vector<std::size_t>> mStart;
      /// Ids of the meshes of the torso bones, and of the arm bones.
      std::set<int> mTorsoMeshes;
      std::set<int> mArmMeshes;
      float mFloor;
      double mValues[MEASURE_COUNT];
   };
}

#endif
