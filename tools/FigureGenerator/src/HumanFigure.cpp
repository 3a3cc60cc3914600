/*
 * Builds a human figure in units of the body height: a fixed bone table, joint positions, and a
 * skin mesh laid segment by segment as rows of elliptic rings that SkinSurface stitches together
 * at shared seam rings. The constructor checks the parameters, indexes the bones by name and runs
 * FigureBuilder, which sets the joints, builds trunk, head, arms, fingers, thumbs, pelvis, legs
 * and feet in that order, and records landmark points. It then orders each segment's faces so that
 * the landmarks land on their vertex numbers, taking that order from a girth-1 reference figure
 * when the girth differs, and finally scales everything to millimetres. GetTrueMeasures derives
 * body measures from the same ring constants and from the built joints and landmarks.
 */
#include <Figure/HumanFigure.h>

#include <Figure/FaceOrder.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace Figure
{
   namespace
   {
      const double PI = 3.14159265358979323846;
      /// Hip joint height as a share of the body height (Winter: trochanter 0.530,
      /// the joint centre a little lower).
      const double HIP = 0.515;
      // Figure axes: the figure faces -x, its left side lies toward -y and z points up; builder
      // coordinates put the hip joints at z = 0, so a height h above the floor is written h - HIP.
      const osg::Vec3d X(1.0, 0.0, 0.0);
      const osg::Vec3d Y(0.0, 1.0, 0.0);
      const osg::Vec3d Z(0.0, 0.0, 1.0);

      /// Height of the thighs' tops, where they meet below the pelvis.
      const double CROTCH = -0.065;
      /// Points around the trunk's rings at detail 1.
      const int TRUNK_SECTORS = 24;

      /// An elliptic trunk ring: centre x and z, half breadth a (along y) and
      /// half depth b (along x), all for the girth 1.
      struct TrunkRing
      {
         double x;
         double z;
         double a;
         double b;
      };
      // These four rings are named because GetTrueMeasures reuses them for the circumferences and
      // the hip breadth, so the measures follow the mesh; the other trunk rings are written
      // inline.
      const TrunkRing WAIST = {0.0, 0.06, 0.088, 0.064};
      const TrunkRing CHEST = {0.01, 0.21, 0.096, 0.067};
      const TrunkRing PELVIS_UPPER = {0.0, 0.02, 0.094, 0.067};
      const TrunkRing PELVIS_LOWER = {0.0, -0.03, 0.099, 0.068};

      /// The head keeps its resolution at every detail: its five landmarks lie
      /// far apart, and a finer mesh would need more than their vertex numbers to
      /// reach them all.
      const int HEAD_SECTORS = 16;

      /// Body-mass index of the reference adult (75 kg at 1.75 m), whose girth is 1.
      const double REFERENCE_BMI = 75.0 / (1.75 * 1.75);

      // code is the segment prefix, later followed by the phalanx number 1 to 3 and the side
      // letter (for example MG1L); massFractions holds one share per phalanx, index k - 1.
      struct FingerSpec
      {
         const char* code;
         const char* korimo;
         double massFractions[3];
         double across;       ///< position across the hand, share of H (-x is the thumb side)
         double length;       ///< from the knuckle to the tip, share of H
         double thickness;    ///< factor on the finger's radius
      };

      // The thumb is kept out of FINGERS: BuildArm builds the four fingers from that table and the
      // thumb separately through BuildThumb, which places it from the hand's hole and uses its
      // length for the tip.
      const FingerSpec THUMB = {"DG", "Thumb", {0.0003, 0.0002, 0.0001}, 0.0, 0.058, 1.0};
      // Ordered by across from -x to +x, the order of a row along w = +x that AddBranching expects
      // when BuildArm passes the finger base rings in this order.
      const FingerSpec FINGERS[] = {
         {"ZG", "Index", {0.0002, 0.00015, 0.0001}, -0.018, 0.050, 1.0},
         {"MG", "Middle", {0.0002, 0.00015, 0.0001}, -0.006, 0.056, 1.05},
         {"RG", "Ring", {0.0002, 0.00015, 0.0001}, 0.006, 0.052, 0.98},
         {"KG", "Pinky", {0.0002, 0.00015, 0.0001}, 0.018, 0.042, 0.85},
      };

      struct SideSpec
      {
         char code;
         const char* word;
         double sign; ///< -1 for the left side (toward -y)
      };

      // Left comes first: index 0 of shoulders and thighs is the left one, which lies at -y, so
      // the branch rings handed to AddBranching along w = Y stay in their order along w. sign
      // multiplies every y offset.
      const SideSpec SIDES[] = {{'L', "Left", -1.0}, {'R', "Right", 1.0}};

      // joint and end start at zero; FigureBuilder sets the joints, and an end still zero after
      // building is filled by the constructor from the bone's first child.
      Bone MakeBone(const std::string& name, const std::string& parent, const std::string& korimo,
                    const std::string& region, const std::string& meshRegion, char side, double mass, int dof)
      {
         return Bone{name, parent, korimo, region, meshRegion, side, mass, dof, osg::Vec3d(), osg::Vec3d()};
      }

      /// A segment that each side has: its code without the side letter, its
      /// parent (a middle segment, or a code of the same side), the KORIMO name
      /// and the regions without the side word ("Torso" stays as it is).
      struct SideBone
      {
         const char* code;
         const char* parent;
         bool parentOnSide;
         const char* korimo;
         const char* region;
         const char* meshRegion;
         double mass;
         int dof;
      };

      // parentOnSide is false only for SB, whose parent OBW is a middle segment without a side
      // letter.
      const SideBone ARM[] = {
         {"SB", "OBW", false, "Clavicle_j", "Torso", "Torso", 0.018, 2},
         {"OA", "SB", true, "Shoulder_j", "Arm", "Arm", 0.028, 3},
         {"UA", "OA", true, "Elbow_j", "Arm", "Arm", 0.016, 2},
         {"HA", "UA", true, "Wrist_j", "Hand", "Hand", 0.0036, 2},
      };
      const SideBone LEG[] = {
         {"OS", "BEC", false, "Hip_j", "Leg", "Leg", 0.100, 3},
         {"US", "OS", true, "Knee_j", "Leg", "Leg", 0.0465, 1},
         {"FU", "US", true, "Ankle_j", "Leg", "Foot", 0.0105, 2},
         {"FB", "FU", true, "Toe_j", "Leg", "Foot", 0.004, 1},
      };

      // For side L and the entry OA this gives bone OAL with parent SBL, KORIMO name
      // LeftShoulder_j and region LeftArm; SB keeps its region Torso.
      template <std::size_t N>
      void AddSideBones(std::vector<Bone>& bones, const SideSpec& side, const SideBone (&table)[N])
      {
         const std::string s(1, side.code);
         auto sided = [&side](const std::string& region)
         {
            return region == "Torso" ? region : side.word + region;
         };
         for (const SideBone& bone : table)
         {
            bones.push_back(MakeBone(bone.code + s, bone.parent + (bone.parentOnSide ? s : std::string()),
                                     side.word + std::string(bone.korimo), sided(bone.region), sided(bone.meshRegion),
                                     side.code, bone.mass, bone.dof));
         }
      }

      /// The segments in parent-first order, with their KORIMO equivalents,
      /// regions and Dempster mass shares (Winter's table, the trunk, hand and
      /// foot shares split over their finer segments).
      std::vector<Bone> BoneTable()
      {
         // Every bone follows its parent; SkinSurface receives the names in this order, so a skin
         // segment index equals the bone's index in mIndex.
         std::vector<Bone> bones = {
            MakeBone("BEC", "", "Avatar_j", "Torso", "Torso", 'M', 0.142, 6),
            MakeBone("ULW", "BEC", "Pelvis_j", "Torso", "Torso", 'M', 0.069, 3),
            MakeBone("OLW", "ULW", "LowerTorso_j", "Torso", "Torso", 'M', 0.070, 3),
            MakeBone("UBW", "OLW", "MiddleTorso_j", "Torso", "Torso", 'M', 0.080, 3),
            MakeBone("OBW", "UBW", "UpperTorso_j", "Torso", "Torso", 'M', 0.100, 3),
            MakeBone("UHW", "OBW", "Neck_j", "Head", "Head", 'M', 0.012, 3),
            MakeBone("KO", "UHW", "Head_j", "Head", "Head", 'M', 0.069, 3),
         };
         for (const SideSpec& side : SIDES)
         {
            AddSideBones(bones, side, ARM);
            const std::string s(1, side.code);
            // The middle finger comes first: a bone's first child sets the axis
            // of its segment, and the hand's axis runs to the middle finger.
            for (const FingerSpec& finger : {FINGERS[1], FINGERS[0], FINGERS[2], FINGERS[3], THUMB})
            {
               // Phalanx 1 hangs from the hand, the others from the previous phalanx (ZG2L from
               // ZG1L); the base phalanx gets 2 degrees of freedom, the others 1.
               for (int k = 1; k <= 3; ++k)
               {
                  const std::string parent =
                     k == 1 ? "HA" + s : finger.code + std::to_string(k - 1) + s;
                  bones.push_back(MakeBone(finger.code + std::to_string(k) + s, parent,
                                           side.word + std::string(finger.korimo) + std::to_string(k) + "_j",
                                           side.word + std::string("Hand"), side.word + std::string("Hand"), side.code,
                                           finger.massFractions[k - 1], k == 1 ? 2 : 1));
               }
            }
         }
         for (const SideSpec& side : SIDES)
         {
            AddSideBones(bones, side, LEG);
         }
         return bones;
      }

      RingShape Shape(const osg::Vec3d& center, const osg::Vec3d& u, const osg::Vec3d& v, double a, double b)
      {
         return RingShape{center, u, v, a, b};
      }

      /// A seam ring and its shape, where one segment ends and the next begins.
      struct Station
      {
         Loop ring;
         RingShape shape;
      };

      /// Rotation about +x by angle.
      osg::Vec3d RotateAboutX(const osg::Vec3d& vector, double angle)
      {
         const double c = std::cos(angle);
         const double s = std::sin(angle);
         return osg::Vec3d(vector.x(), vector.y() * c - vector.z() * s, vector.y() * s + vector.z() * c);
      }
   }

   std::string CheckParameters(const FigureParameters& parameters)
   {
      std::ostringstream problem;
      // The negated range tests also fail on NaN; the checks run in order and only the first
      // problem found is reported.
      if (!(parameters.height >= 1000.0 && parameters.height <= 2300.0))
      {
         problem << "the body height must lie between 1000 and 2300 mm (got " << parameters.height << ")";
      }
      else if (!(parameters.mass >= 30.0 && parameters.mass <= 200.0))
      {
         problem << "the body mass must lie between 30 and 200 kg (got " << parameters.mass << ")";
      }
      else if (!(parameters.girth == 0.0 || (parameters.girth >= 0.7 && parameters.girth <= 1.4)))
      {
         problem << "the girth must lie between 0.7 and 1.4, or be 0 to derive it (got " << parameters.girth << ")";
      }
      else if (!(EffectiveGirth(parameters) >= 0.7 && EffectiveGirth(parameters) <= 1.4))
      {
         problem << "height and mass give a girth of " << EffectiveGirth(parameters)
                 << ", outside 0.7 to 1.4: give the girth explicitly";
      }
      else if (parameters.detail < 1 || parameters.detail > 12)
      {
         problem << "the detail must lie between 1 and 12 (got " << parameters.detail << ")";
      }
      return problem.str();
   }

   double EffectiveGirth(const FigureParameters& parameters)
   {
      // Zero asks for a derived girth, the square root of the body-mass index over the reference:
      // 1900 mm and 95 kg give 26.32 / 24.49 = 1.075, so a girth of 1.037.
      if (parameters.girth != 0.0)
      {
         return parameters.girth;
      }
      const double metres = parameters.height / 1000.0;
      return std::sqrt(parameters.mass / (metres * metres) / REFERENCE_BMI);
   }

   /// Builds the skin and the joints in units of the body height; the figure
   /// scales both to millimetres at the end.
   class FigureBuilder
   {
   public:
      // Works directly on the figure's skin, bones and landmarks; the girth and detail are read
      // once here.
      explicit FigureBuilder(HumanFigure& figure)
         : mFigure(figure)
         , mSkin(figure.mSkin)
         , mGirth(EffectiveGirth(figure.mParameters))
         , mDetail(figure.mParameters.detail)
      {
      }

      // The trunk comes first because it creates the waist seam that the pelvis then hangs from.
      void Build()
      {
         const Station waist = BuildTrunk();
         BuildPelvisAndLegs(waist);
      }

   private:
      // Throws logic_error for a name not in the bone table.
      int Seg(const std::string& name) const { return mFigure.SegmentIndex(name); }

      Bone& BoneOf(const std::string& name) { return mFigure.mBones[Seg(name)]; }

      void SetJoint(const std::string& bone, const osg::Vec3d& joint) { BoneOf(bone).joint = joint; }

      // The ring's points are seam points named after the distal segment; the shape is kept so
      // that the segments on both sides can blend their rows from it.
      Station Seam(const std::string& distal, const RingShape& shape, int count)
      {
         return Station{mSkin.AddSeamRing(Seg(distal), shape, count), shape};
      }

      /// The own rows of a segment between optional seam stations: its key shapes
      /// plus detail - 1 blended rows between every two neighbouring shapes. The
      /// rows are bridged to each other and to the stations. A hole given in key
      /// rows is turned into rows of the result.
      std::vector<Loop> Segment(const std::string& name, const Station* from, const std::vector<RingShape>& keys,
                                const Station* to, int count, Hole* hole = nullptr)
      {
         return Segment(name, from, keys, to, count, hole, mDetail);
      }

      std::vector<Loop> Segment(const std::string& name, const Station* from, const std::vector<RingShape>& keys,
                                const Station* to, int count, Hole* hole, int detail)
      {
         // With both stations, one key and detail 2: stations are from, key, to; rows are from,
         // halfway, key, halfway, to; dropping the first and last, which already exist as seam
         // rings, leaves three own rows.
         std::vector<RingShape> stations;
         if (from != nullptr)
         {
            stations.push_back(from->shape);
         }
         stations.insert(stations.end(), keys.begin(), keys.end());
         if (to != nullptr)
         {
            stations.push_back(to->shape);
         }
         std::vector<RingShape> rows;
         for (std::size_t i = 0; i + 1 < stations.size(); ++i)
         {
            for (int k = 0; k < detail; ++k)
            {
               rows.push_back(Blend(stations[i], stations[i + 1], static_cast<double>(k) / detail));
            }
         }
         rows.push_back(stations.back());
         // A key row r sits at station r + offset and becomes row (r + offset) * detail before the
         // first row is dropped; the thumb hole's key rows 1 and 2 at detail 2 become rows 3 and
         // 5. The hole is changed in place, so callers' later HoleLoop calls use result rows.
         const int offset = from != nullptr ? 1 : 0;
         rows.erase(rows.begin(), rows.begin() + offset);
         if (to != nullptr)
         {
            rows.pop_back();
         }
         if (hole != nullptr)
         {
            hole->firstRow = (hole->firstRow + offset) * detail - offset;
            hole->lastRow = (hole->lastRow + offset) * detail - offset;
         }
         const int segment = Seg(name);
         std::vector<Loop> loops = mSkin.AddRows(segment, rows, count, hole);
         // Every quad made here, including those against the seam rings, belongs to this segment.
         if (from != nullptr)
         {
            mSkin.Bridge(from->ring, loops.front(), segment);
         }
         mSkin.BridgeRows(loops, segment, hole);
         if (to != nullptr)
         {
            mSkin.Bridge(loops.back(), to->ring, segment);
         }
         return loops;
      }

      // An own point of the segment, used as the apex of a cap fan.
      int Apex(const std::string& segment, const osg::Vec3d& position)
      {
         return mSkin.AddPoint(Seg(segment), position);
      }

      /// The segment's own point nearest to the target becomes the landmark with
      /// that vertex number.
      void AddLandmark(const std::string& segment, int vertex, const osg::Vec3d& target)
      {
         // Only the segment's own points qualify; seam points carry segment -1 and are never
         // chosen.
         const int index = Seg(segment);
         int best = -1;
         double bestDistance = std::numeric_limits<double>::max();
         const std::vector<SkinPoint>& points = mSkin.GetPoints();
         for (std::size_t id = 0; id < points.size(); ++id)
         {
            const double distance = (points[id].position - target).length2();
            if (points[id].segment == index && distance < bestDistance)
            {
               bestDistance = distance;
               best = static_cast<int>(id);
            }
         }
         mFigure.mLandmarks.push_back(Landmark{segment, vertex, best});
      }

      // up picks v = -X, so the ring runs around Y ^ -X = +Z; otherwise around Y ^ X = -Z. The
      // girth scales only the half axes, never the centre.
      RingShape TrunkShape(double x, double z, double a, double b, bool up) const
      {
         return Shape(osg::Vec3d(x, 0.0, z), Y, up ? -X : X, a * mGirth, b * mGirth);
      }

      RingShape TrunkShape(const TrunkRing& ring, bool up) const
      {
         return TrunkShape(ring.x, ring.z, ring.a, ring.b, up);
      }

      /// Spine from the waist up, the shoulders with the arms and the neck with
      /// the head. Returns the waist seam (running up).
      Station BuildTrunk()
      {
         // Every trunk ring has the same count, which Bridge needs for its quads between loops of
         // equal size.
         const int n = TRUNK_SECTORS * mDetail;
         SetJoint("BEC", osg::Vec3d(0.0, 0.0, 0.0));
         SetJoint("ULW", osg::Vec3d(0.03, 0.0, 0.06));
         SetJoint("OLW", osg::Vec3d(0.03, 0.0, 0.12));
         SetJoint("UBW", osg::Vec3d(0.028, 0.0, 0.18));
         SetJoint("OBW", osg::Vec3d(0.025, 0.0, 0.24));
         // Each seam is created before the segment that ends on it and is named after its distal
         // segment; every segment is then bridged from its lower seam to its upper one.
         const Station waist = Seam("ULW", TrunkShape(WAIST, true), n);
         const Station lumbar = Seam("OLW", TrunkShape(0.005, 0.12, 0.083, 0.061, true), n);
         Segment("ULW", &waist, {TrunkShape(0.003, 0.09, 0.084, 0.062, true)}, &lumbar, n);
         const Station thoracolumbar = Seam("UBW", TrunkShape(0.008, 0.18, 0.091, 0.064, true), n);
         Segment("OLW", &lumbar, {TrunkShape(0.006, 0.15, 0.086, 0.062, true)}, &thoracolumbar, n);
         const Station chest = Seam("OBW", TrunkShape(0.012, 0.24, 0.101, 0.070, true), n);
         Segment("UBW", &thoracolumbar, {TrunkShape(CHEST, true)}, &chest, n);
         // OBW ends without a seam: its last row is joined to the neck and shoulders by
         // AddBranching.
         const std::vector<Loop> upper = Segment("OBW", &chest,
            {TrunkShape(0.015, 0.265, 0.105, 0.072, true), TrunkShape(0.015, 0.285, 0.105, 0.069, true),
             TrunkShape(0.012, 0.298, 0.100, 0.062, true)}, nullptr, n);

         // Limb rings have 16 points per detail step; the neck keeps HEAD_SECTORS at every detail.
         const int limb = 16 * mDetail;
         const RingShape neckShape = Shape(osg::Vec3d(0.008, 0.0, 0.305), Y, -X, 0.03 * mGirth, 0.032 * mGirth);
         const Station neck = Seam("UHW", neckShape, HEAD_SECTORS);
         std::vector<Station> shoulders;
         for (const SideSpec& side : SIDES)
         {
            // Shoulder roots sit beside the neck, their y offset scaled by the girth; u = Y and v
            // = -X make them run around +Z like the trunk.
            const RingShape root =
               Shape(osg::Vec3d(0.005, side.sign * 0.065 * mGirth, 0.305), Y, -X, 0.03 * mGirth, 0.05 * mGirth);
            shoulders.push_back(Seam(std::string("SB") + side.code, root, limb));
         }
         // Rings in order along w = Y: left shoulder, neck, right shoulder; e = -X is the rings'
         // direction Z times Y.
         mSkin.AddBranching(upper.back(), Y, -X, {shoulders[0].ring, neck.ring, shoulders[1].ring}, Seg("OBW"));
         BuildHead(neck);
         for (int s = 0; s < 2; ++s)
         {
            BuildArm(SIDES[s], shoulders[s]);
         }
         return waist;
      }

      void BuildHead(const Station& neck)
      {
         // The head takes the neck's fixed count.
         const int n = static_cast<int>(neck.ring.size());
         SetJoint("UHW", osg::Vec3d(0.012, 0.0, 0.31));
         SetJoint("KO", osg::Vec3d(0.0, 0.0, 0.365));
         auto neckShape = [this](double z, double a, double b)
         {
            return Shape(osg::Vec3d(0.008, 0.0, z), Y, -X, a * mGirth, b * mGirth);
         };
         const Station base = Seam("KO", neckShape(0.36, 0.029, 0.032), n);
         Segment("UHW", &neck, {neckShape(0.325, 0.029, 0.031), neckShape(0.345, 0.028, 0.03)}, &base, n);

         // The skull: an ellipsoid (breadth 0.09 H, length 0.11 H, chin to crown
         // 0.13 H) reached from the neck in rows of rising latitude.
         const osg::Vec3d center(-0.01, 0.0, 0.42);
         const double halfBreadth = 0.045;
         const double halfLength = 0.055;
         const double halfHeight = 0.065;
         // The latitude at which the ellipsoid reaches the base ring's height: acos(0.06 / 0.065),
         // about 0.395 rad. Rows then rise in equal steps of latitude toward pi, the crown, which
         // is left to the cap.
         const double start = std::acos((center.z() - base.shape.center.z()) / halfHeight);
         const int rows = 10;
         std::vector<RingShape> shapes;
         for (int k = 1; k <= rows; ++k)
         {
            const double latitude = start + (PI - start) * k / (rows + 1);
            // The rows blend from the base ring's size and centre into the ellipsoid over the
            // first 0.6 rad: the first row at about 0.645 rad takes 0.42 of the ellipsoid.
            const double blend = std::min(1.0, (latitude - start) / 0.6);
            const double radius = std::sin(latitude);
            const osg::Vec3d c(base.shape.center.x() * (1.0 - blend) + center.x() * blend, 0.0,
                               center.z() - halfHeight * std::cos(latitude));
            shapes.push_back(Shape(c, Y, -X, base.shape.a * (1.0 - blend) + halfBreadth * radius * blend,
                                   base.shape.b * (1.0 - blend) + halfLength * radius * blend));
         }
         // Detail 1 is passed so the skull keeps its ten rows at every detail, matching
         // HEAD_SECTORS.
         const std::vector<Loop> skull = Segment("KO", &base, shapes, nullptr, n, nullptr, 1);
         const osg::Vec3d crown = center + Z * halfHeight;
         mSkin.CapEnd(skull.back(), Apex("KO", crown), Seg("KO"));
         // Leaf bones get their end here; the constructor fills the others from a child's joint.
         BoneOf("KO").end = crown;

         auto onFace = [&](double y, double z)
         {
            const double dz = (z - center.z()) / halfHeight;
            const double dy = y / halfBreadth;
            // The front (-x) half of the ellipsoid at given y and z; outside the outline the root
            // is clamped to zero, giving the centre's x.
            return osg::Vec3d(center.x() - halfLength * std::sqrt(std::max(0.0, 1.0 - dy * dy - dz * dz)), y, z);
         };
         // Heights above the floor, made relative to the hip joints.
         const double eyes = 0.936 - HIP;
         const double ears = 0.925 - HIP;
         // These vertex numbers are enforced within the KO segment by OrderSegmentFaces.
         AddLandmark("KO", 48, onFace(0.0, 0.895 - HIP));
         AddLandmark("KO", 96, osg::Vec3d(center.x(), -halfBreadth, ears));
         AddLandmark("KO", 97, osg::Vec3d(center.x(), halfBreadth, ears));
         AddLandmark("KO", 120, onFace(-0.018, eyes));
         AddLandmark("KO", 121, onFace(0.018, eyes));
      }

      /// The shoulder cap turns from the top of the chest into the arm, which is
      /// held out sideways (axis along y); the hand ends in four fingers and
      /// carries the thumb on its front edge.
      void BuildArm(const SideSpec& side, const Station& root)
      {
         const std::string s(1, side.code);
         const int n = static_cast<int>(root.ring.size());
         // The shoulder offset grows with the girth so the arm clears a broader chest; distances
         // along the arm do not.
         const double shoulder = 0.115 * mGirth;
         auto along = [&](double t) { return osg::Vec3d(0.0, side.sign * (shoulder + t), 0.29); };
         auto arm = [&](double t, double a, double b)
         {
            // u = -sign Z and v = -X make every arm ring run around sign Y, outward along each
            // arm.
            return Shape(along(t), Z * -side.sign, -X, a * mGirth, b * mGirth);
         };
         SetJoint("SB" + s, osg::Vec3d(-0.03, side.sign * 0.015, 0.295));
         SetJoint("OA" + s, along(0.0));
         SetJoint("UA" + s, along(0.186));
         SetJoint("HA" + s, along(0.332));

         // Shoulder cap: a quarter turn about x from the chest top to the arm.
         const RingShape cap = arm(0.02, 0.045, 0.047);
         // A cubic Bezier from the root centre to the cap centre: p1 lifts the start upward, p2
         // lies inward of the cap so the path arrives along the arm. Its four inner points at t =
         // 0.2 to 0.8 carry rings whose u turns by a quarter turn about x.
         const osg::Vec3d p0 = root.shape.center;
         const osg::Vec3d p1 = p0 + Z * 0.02;
         const osg::Vec3d p2 = cap.center - Y * (side.sign * 0.04);
         const osg::Vec3d p3 = cap.center;
         std::vector<RingShape> turn;
         for (int k = 1; k <= 4; ++k)
         {
            const double t = k / 5.0;
            const double r = 1.0 - t;
            const osg::Vec3d c = p0 * (r * r * r) + p1 * (3.0 * r * r * t) + p2 * (3.0 * r * t * t) + p3 * (t * t * t);
            const double angle = -side.sign * t * PI / 2.0;
            turn.push_back(Shape(c, RotateAboutX(Y, angle), -X, root.shape.a * r + cap.a * t,
                                 root.shape.b * r + cap.b * t));
         }
         const Station shoulderSeam = Seam("OA" + s, cap, n);
         Segment("SB" + s, &root, turn, &shoulderSeam, n);

         const Station elbow = Seam("UA" + s, arm(0.186, 0.032, 0.033), n);
         Segment("OA" + s, &shoulderSeam,
                 {arm(0.045, 0.044, 0.046), arm(0.085, 0.041, 0.043), arm(0.125, 0.037, 0.039), arm(0.16, 0.034, 0.035)},
                 &elbow, n);
         const Station wrist = Seam("HA" + s, arm(0.332, 0.016, 0.027), n);
         Segment("UA" + s, &elbow,
                 {arm(0.215, 0.033, 0.035), arm(0.255, 0.03, 0.032), arm(0.295, 0.025, 0.028), arm(0.32, 0.02, 0.027)},
                 &wrist, n);

         // Thumb hole on the front edge (-x, column 3n/4) between the second and
         // third rows of the hand.
         const int front = 3 * n / 4;
         const int halfWidth = std::max(1, n / 16);
         // Rows 1 and 2 are key rows; Segment turns them into result rows before AddRows opens the
         // hole.
         Hole thumbHole{1, 2, front - halfWidth, front + halfWidth, Seg("DG1" + s)};
         const std::vector<Loop> hand = Segment("HA" + s, &wrist,
            {arm(0.34, 0.015, 0.027), arm(0.349, 0.0155, 0.029), arm(0.363, 0.015, 0.03), arm(0.375, 0.013, 0.029),
             arm(0.383, 0.011, 0.027)}, nullptr, n, &thumbHole);
         AddLandmark("HA" + s, 24, along(0.356) - Z * (0.015 * mGirth));

         // The fingers stand in a row along w = +x; e = hand direction ^ w.
         const osg::Vec3d e = (Y * side.sign) ^ X;
         std::vector<Loop> bases;
         for (const FingerSpec& finger : FINGERS)
         {
            bases.push_back(BuildFinger(side, finger, along(0.391), e));
         }
         mSkin.AddBranching(hand.back(), X, e, bases, Seg("HA" + s));
         // HoleLoop reads the hole's border from the hand rows, using the row numbers Segment
         // wrote back into thumbHole.
         BuildThumb(side, mSkin.HoleLoop(hand, thumbHole));
      }

      /// A finger from its knuckle along the arm's direction; returns its base ring.
      Loop BuildFinger(const SideSpec& side, const FingerSpec& finger, const osg::Vec3d& knuckle,
                       const osg::Vec3d& e)
      {
         const std::string s(1, side.code);
         // Finger rings have 8 points per detail step, independent of the hand's count, since
         // branching and zipping accept loops of any size.
         const int n = 8 * mDetail;
         const double length = finger.length;
         const osg::Vec3d base = knuckle + X * (finger.across * mGirth);
         auto at = [&](double share) { return base + Y * (side.sign * share * length); };
         auto ring = [&](double share, double radius)
         {
            const double r = radius * finger.thickness * mGirth;
            return Shape(at(share), X, e, 0.0055 * r, 0.005 * r);
         };
         const std::string p1 = finger.code + std::string("1") + s;
         const std::string p2 = finger.code + std::string("2") + s;
         const std::string p3 = finger.code + std::string("3") + s;
         SetJoint(p1, at(0.0));
         SetJoint(p2, at(0.45));
         SetJoint(p3, at(0.75));
         const Station knuckleSeam = Seam(p1, ring(0.0, 1.0), n);
         const Station middle = Seam(p2, ring(0.45, 0.92), n);
         const Station last = Seam(p3, ring(0.75, 0.86), n);
         // Each phalanx runs between its two seams; only the tip segment ends free and is capped.
         Segment(p1, &knuckleSeam, {ring(0.15, 0.98), ring(0.3, 0.95)}, &middle, n);
         Segment(p2, &middle, {ring(0.55, 0.9), ring(0.65, 0.88)}, &last, n);
         const std::vector<Loop> tip = Segment(p3, &last, {ring(0.83, 0.84), ring(0.91, 0.75), ring(0.97, 0.5)},
                                               nullptr, n);
         const int apex = Apex(p3, at(1.0));
         mSkin.CapEnd(tip.back(), apex, Seg(p3));
         BoneOf(p3).end = at(1.0);
         // The apex id itself becomes the landmark, with no nearest-point search.
         mFigure.mLandmarks.push_back(Landmark{p3, 16, apex});
         return knuckleSeam.ring;
      }

      /// The thumb grows from its hole forward, outward and a little down.
      void BuildThumb(const SideSpec& side, const Loop& hole)
      {
         const std::string s(1, side.code);
         const int n = 8 * mDetail;
         osg::Vec3d direction(-0.75, side.sign * 0.6, -0.2);
         direction.normalize();
         // Z with its component along the thumb removed; v = direction ^ u makes u ^ v the
         // direction, so the rings run around the thumb's axis.
         osg::Vec3d u = Z - direction * (Z * direction);
         u.normalize();
         const osg::Vec3d v = direction ^ u;
         // The thumb starts at the centre of the hole's border.
         const osg::Vec3d start = mSkin.Centroid(hole);
         auto at = [&](double distance) { return start + direction * distance; };
         auto ring = [&](double distance, double radius)
         {
            return Shape(at(distance), u, v, radius * mGirth, radius * mGirth);
         };
         const std::string p1 = "DG1" + s;
         const std::string p2 = "DG2" + s;
         const std::string p3 = "DG3" + s;
         SetJoint(p1, start);
         SetJoint(p2, at(0.026));
         SetJoint(p3, at(0.043));
         const Station middle = Seam(p2, ring(0.026, 0.0077), n);
         const Station last = Seam(p3, ring(0.043, 0.007), n);
         // The first phalanx has no lower seam: its first row is zipped to the hole border by
         // angle, since the border's point count differs from n.
         const std::vector<Loop> first = Segment(p1, nullptr, {ring(0.007, 0.0085), ring(0.017, 0.008)}, &middle, n);
         mSkin.ZipByAngle(hole, first.front(), u, v, Seg(p1));
         Segment(p2, &middle, {ring(0.032, 0.0075), ring(0.038, 0.0073)}, &last, n);
         const std::vector<Loop> tip =
            Segment(p3, &last, {ring(0.048, 0.0068), ring(0.053, 0.006), ring(0.056, 0.0038)}, nullptr, n);
         // The tip lies THUMB.length from the hole centroid along the thumb's direction.
         const int apex = Apex(p3, at(THUMB.length));
         mSkin.CapEnd(tip.back(), apex, Seg(p3));
         BoneOf(p3).end = at(THUMB.length);
         mFigure.mLandmarks.push_back(Landmark{p3, 16, apex});
      }

      /// The pelvis hangs below the waist and splits into the two thighs.
      void BuildPelvisAndLegs(const Station& waist)
      {
         const int n = TRUNK_SECTORS * mDetail;
         // Point i of the waist ring is point (n - i) mod n of the reversed loop, which has the
         // angles of a ring with v = X, running around -Z down into the pelvis.
         const Station down{SkinSurface::Reversed(waist.ring), Shape(waist.shape.center, Y, X, waist.shape.a,
                                                                       waist.shape.b)};
         const std::vector<Loop> pelvis = Segment("BEC", &down,
            {TrunkShape(PELVIS_UPPER, false), TrunkShape(PELVIS_LOWER, false)}, nullptr, n);
         const int limb = 16 * mDetail;
         std::vector<Station> thighs;
         for (const SideSpec& side : SIDES)
         {
            // Thigh tops at CROTCH, running downward (Y ^ X = -Z); their y offset is reused by
            // BuildLeg.
            const RingShape top =
               Shape(osg::Vec3d(0.0, side.sign * 0.052 * mGirth, CROTCH), Y, X, 0.047 * mGirth, 0.052 * mGirth);
            thighs.push_back(Seam(std::string("OS") + side.code, top, limb));
         }
         // Along w = Y, left thigh first; e = X is the downward direction -Z times Y.
         mSkin.AddBranching(pelvis.back(), Y, X, {thighs[0].ring, thighs[1].ring}, Seg("BEC"));
         for (int s = 0; s < 2; ++s)
         {
            BuildLeg(SIDES[s], thighs[s]);
         }
      }

      void BuildLeg(const SideSpec& side, const Station& top)
      {
         const std::string s(1, side.code);
         // Leg rings keep the thigh seam's count.
         const int n = static_cast<int>(top.ring.size());
         const double y = side.sign * 0.052 * mGirth;
         auto leg = [&](double z, double a, double b) { return Shape(osg::Vec3d(0.0, y, z), Y, X, a * mGirth, b * mGirth); };
         SetJoint("OS" + s, osg::Vec3d(0.0, y, 0.0));
         SetJoint("US" + s, osg::Vec3d(0.0, y, -0.23));
         // Ankle and ball joints are given as heights above the floor.
         SetJoint("FU" + s, osg::Vec3d(0.0, y, 0.039 - HIP));
         SetJoint("FB" + s, osg::Vec3d(-0.069, y, 0.02 - HIP));
         const Station knee = Seam("US" + s, leg(-0.23, 0.035, 0.038), n);
         Segment("OS" + s, &top, {leg(-0.10, 0.05, 0.055), leg(-0.16, 0.045, 0.05), leg(-0.21, 0.037, 0.04)}, &knee, n);
         const std::vector<Loop> shank = Segment("US" + s, &knee,
            {leg(-0.26, 0.036, 0.04), leg(-0.31, 0.037, 0.042), leg(-0.36, 0.03, 0.033), leg(-0.42, 0.024, 0.026)},
            nullptr, n);

         // The foot runs from the heel to the toes (-x); the shank enters through a
         // hole in its top. Its sole lies on the floor, whatever the girth.
         const int m = 16 * mDetail;
         auto foot = [&](double x, double height, double halfHeight, double halfWidth)
         {
            return Shape(osg::Vec3d(x, y, height - HIP), Z, Y, halfHeight, halfWidth);
         };
         // Point m/2 lies at angle 2 pi, on +u = +Z, the top of the foot; with m = 16 the hole
         // spans columns 6 to 10.
         const int instep = m / 2;
         const int halfWidth = m / 8;
         // No lower seam, so offset 0: key rows 2 and 3 become rows 2 detail and 3 detail.
         Hole ankle{2, 3, instep - halfWidth, instep + halfWidth, Seg("FU" + s)};
         const Station ball = Seam("FB" + s, foot(-0.069, 0.02, 0.02, 0.029), m);
         const std::vector<Loop> rear = Segment("FU" + s, nullptr,
            {foot(0.036, 0.03, 0.018, 0.013), foot(0.028, 0.034, 0.032, 0.021), foot(0.014, 0.038, 0.038, 0.025),
             foot(-0.014, 0.036, 0.036, 0.027), foot(-0.045, 0.028, 0.028, 0.029)}, &ball, m, &ankle);
         const osg::Vec3d heel(0.041, y, 0.028 - HIP);
         mSkin.CapStart(rear.front(), Apex("FU" + s, heel), Seg("FU" + s));
         // The hole border runs counter-clockwise seen from outside the foot, around +Z; reversed
         // it runs around -Z like the shank rings. These faces belong to the shank.
         mSkin.ZipByAngle(shank.back(), SkinSurface::Reversed(mSkin.HoleLoop(rear, ankle)), Y, X, Seg("US" + s));
         const std::vector<Loop> front =
            Segment("FB" + s, &ball, {foot(-0.085, 0.016, 0.016, 0.027), foot(-0.1, 0.0135, 0.0125, 0.022)}, nullptr, m);
         const osg::Vec3d toes(-0.112, y, 0.012 - HIP);
         mSkin.CapEnd(front.back(), Apex("FB" + s, toes), Seg("FB" + s));
         BoneOf("FB" + s).end = toes;
         AddLandmark("FU" + s, 33, osg::Vec3d(0.034, y, 0.004 - HIP));
         AddLandmark("FB" + s, 22, osg::Vec3d(-0.08, y, -HIP));
      }

      HumanFigure& mFigure;
      SkinSurface& mSkin;
      double mGirth;
      int mDetail;
   };

   namespace
   {
      /// A position in body heights as millimetres, rounded to the micrometre that
      /// the export writes, so that every user of the figure sees the written values.
      osg::Vec3d ToMillimetres(const osg::Vec3d& position, double height)
      {
         osg::Vec3d result;
         for (int i = 0; i < 3; ++i)
         {
            // Rounds to a thousandth of a millimetre: 0.03 at 1750 mm gives 52.5. Adding 0.0 turns
            // a -0.0 into +0.0.
            result[i] = std::round(position[i] * height * 1000.0) / 1000.0 + 0.0;
         }
         return result;
      }

      std::vector<std::string> Names(const std::vector<Bone>& bones)
      {
         std::vector<std::string> names;
         for (const Bone& bone : bones)
         {
            names.push_back(bone.name);
         }
         return names;
      }
   }

   HumanFigure::HumanFigure(const FigureParameters& parameters)
      : mParameters(parameters)
      , mBones(BoneTable())
      , mSkin(Names(mBones))
   {
      // The constructor checks its parameters itself, so a direct caller gets invalid_argument
      // rather than a broken figure.
      const std::string problem = CheckParameters(parameters);
      if (!problem.empty())
      {
         throw std::invalid_argument(problem);
      }
      for (std::size_t i = 0; i < mBones.size(); ++i)
      {
         mIndex[mBones[i].name] = static_cast<int>(i);
      }
      FigureBuilder(*this).Build();
      // The face order and the landmark points depend on the figure's shape only
      // through the girth; they are chosen in units of the body height, before
      // rounding, so that every height gives the same. Every figure of one
      // detail shares the support files, so each takes them from the reference girth.
      if (EffectiveGirth(parameters) == 1.0)
      {
         // Faces are ordered before scaling, in body heights, so the choice does not depend on the
         // body height.
         OrderSegmentFaces();
      }
      else
      {
         // With girth exactly 1 the reference orders its own faces, so this recursion stops there.
         // Its faces and landmark point ids fit this figure because the girth only scales
         // coordinates, never the number or order of points and faces the builder adds.
         const HumanFigure reference(FigureParameters{parameters.height, parameters.mass, 1.0, parameters.detail});
         mSegmentFaces = reference.mSegmentFaces;
         mLandmarks = reference.mLandmarks;
      }

      for (SkinPoint& point : mSkin.GetPoints())
      {
         point.position = ToMillimetres(point.position, parameters.height);
      }
      for (Bone& bone : mBones)
      {
         bone.joint = ToMillimetres(bone.joint, parameters.height);
         bone.end = ToMillimetres(bone.end, parameters.height);
      }
      // A bone whose end is still zero takes the joint of its first child in table order, which is
      // why the middle finger comes first.
      for (Bone& bone : mBones)
      {
         if (!bone.parent.empty() && mBones[SegmentIndex(bone.parent)].end == osg::Vec3d())
         {
            mBones[SegmentIndex(bone.parent)].end = bone.joint;
         }
      }
   }

   namespace
   {
      /// Perimeter of the polygon of count points on an ellipse (half axes a and
      /// b) at the angles of a ring: pi + 2 pi i / count.
      double RingPerimeter(double a, double b, int count)
      {
         // Sums chords, the perimeter of the polygon as written rather than of the ellipse: four
         // points on a unit circle give 5.657, not 6.283.
         double length = 0.0;
         for (int i = 0; i < count; ++i)
         {
            const double t0 = PI + 2.0 * PI * i / count;
            const double t1 = PI + 2.0 * PI * (i + 1) / count;
            length += std::hypot(a * (std::cos(t1) - std::cos(t0)), b * (std::sin(t1) - std::sin(t0)));
         }
         return length;
      }

      double Horizontal(const osg::Vec3d& a, const osg::Vec3d& b)
      {
         // Ignores height.
         return std::hypot(a.x() - b.x(), a.y() - b.y());
      }
   }

   TrueMeasures HumanFigure::GetTrueMeasures() const
   {
      const double h = mParameters.height;
      const double girth = EffectiveGirth(mParameters);
      // The origin is at the hip joints, so the floor lies HIP body heights below.
      const double floor = -HIP * h;
      auto joint = [this](const std::string& bone) { return mBones[SegmentIndex(bone)].joint; };
      auto landmark = [this](const std::string& segment, int vertex)
      {
         for (const Landmark& mark : mLandmarks)
         {
            if (mark.segment == segment && mark.vertex == vertex)
            {
               return mSkin.GetPoints()[mark.point].position;
            }
         }
         throw std::logic_error("no landmark " + segment + " " + std::to_string(vertex));
      };
      auto meanHeight = [floor](const osg::Vec3d& a, const osg::Vec3d& b) { return (a.z() + b.z()) / 2.0 - floor; };
      const int sectors = TRUNK_SECTORS * mParameters.detail;
      // Computed from the ring constants and the trunk's point count, matching the polygons the
      // trunk rings become.
      auto circumference = [&](double a, double b) { return RingPerimeter(a * girth * h, b * girth * h, sectors); };
      // The hips' section lies between the pelvis' two rings, which the skin
      // blends linearly.
      const double t = PELVIS_UPPER.z / (PELVIS_UPPER.z - PELVIS_LOWER.z);
      // t = 0.02 / 0.05 = 0.4 is where the blend of the pelvis rings reaches hip-joint height, z =
      // 0: half breadth 0.094 + 0.4 * 0.005 = 0.096, half depth 0.0674.
      const double hipA = PELVIS_UPPER.a + t * (PELVIS_LOWER.a - PELVIS_UPPER.a);
      const double hipB = PELVIS_UPPER.b + t * (PELVIS_LOWER.b - PELVIS_UPPER.b);

      TrueMeasures measures;
      measures.stature = h;
      measures.eyeHeight = meanHeight(landmark("KO", 120), landmark("KO", 121));
      measures.shoulderHeight = meanHeight(joint("OAL"), joint("OAR"));
      measures.elbowHeight = meanHeight(joint("UAL"), joint("UAR"));
      // (-0.065 + 0.515) h: 787.5 mm at 1750 mm.
      measures.crotchHeight = CROTCH * h - floor;
      measures.kneeHeight = meanHeight(joint("USL"), joint("USR"));
      // Landmark 16 of MG3 is the middle fingertip apex, so span is the horizontal distance
      // between the two tips.
      measures.span = Horizontal(landmark("MG3L", 16), landmark("MG3R", 16));
      measures.shoulderBreadth = Horizontal(joint("OAL"), joint("OAR"));
      measures.hipBreadth = 2.0 * hipA * girth * h;
      measures.chestCircumference = circumference(CHEST.a, CHEST.b);
      measures.waistCircumference = circumference(WAIST.a, WAIST.b);
      measures.hipCircumference = circumference(hipA, hipB);
      return measures;
   }

   int HumanFigure::SegmentIndex(const std::string& name) const
   {
      const std::map<std::string, int>::const_iterator found = mIndex.find(name);
      if (found == mIndex.end())
      {
         throw std::logic_error("unknown segment " + name);
      }
      return found->second;
   }

   void HumanFigure::OrderSegmentFaces()
   {
      // Faces are grouped by their owning segment, whose index equals the bone's index.
      mSegmentFaces.assign(mBones.size(), std::vector<SkinFace>());
      for (const SkinFace& face : mSkin.GetFaces())
      {
         mSegmentFaces[face.segment].push_back(face);
      }
      std::vector<std::map<int, int>> required(mBones.size());
      for (const Landmark& landmark : mLandmarks)
      {
         // Per segment, vertex number to point id.
         required[SegmentIndex(landmark.segment)][landmark.vertex] = landmark.point;
      }
      for (std::size_t s = 0; s < mBones.size(); ++s)
      {
         try
         {
            mSegmentFaces[s] = OrderFaces(mSegmentFaces[s], mSkin.GetPoints(), required[s]);
         }
         catch (const std::logic_error& error)
         {
            // Adds the bone's name to the numbering failure.
            throw std::logic_error("numbering the vertices of " + mBones[s].name + ": " + error.what());
         }
         const std::vector<int> order = FirstUseOrder(mSegmentFaces[s]);
         for (const auto& entry : required[s])
         {
            // Run has made sure every landmark number is below the vertex count, so order has that
            // index; this confirms the sorted faces give each landmark point its number.
            if (order[entry.first] != entry.second)
            {
               throw std::logic_error("landmark vertex " + std::to_string(entry.first) + " of " + mBones[s].name +
                                      " is misplaced");
            }
         }
      }
   }
}
