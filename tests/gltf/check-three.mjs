// Loads an exported file with three.js' GLTFLoader and compares it with Cal3D:
// the skin's bones (count, order, names), the bind pose (each joint's world
// matrix times its inverse bind matrix is the identity) and, for the test pose
// of POSE.json (or its moment of an animation), three.js' skinned vertex
// positions against Cal3D's own.
//   node check-three.mjs FILE.glb POSE.json
// POSE.json (written by GltfTestFigures) is in the character's own frame and
// units: z up, Cal3D's quaternion convention, positions times "scale" metres.
import fs from 'node:fs';
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

const [file, posePath] = process.argv.slice(2);
for (const path of [file, posePath]) {
  if (!path || !fs.existsSync(path)) {
    console.error(`No such file: ${path}`);
    process.exit(1);
  }
}
const bytes = fs.readFileSync(file);
const pose = JSON.parse(fs.readFileSync(posePath, 'utf8'));
const gltf = await new Promise((resolve, reject) =>
  new GLTFLoader().parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength), '', resolve, reject));

// Independent of the exporter: glTF turns by q·v·conj(q), Cal3D by conj(q)·v·q,
// and y-up (x, y, z) is z-up (x, z, -y).
const toGltfPoint = (x, y, z) => new THREE.Vector3(x, z, -y).multiplyScalar(pose.scale);
const toGltfRotation = ([x, y, z, w]) => new THREE.Quaternion(-x, -z, y, w).normalize();

const meshes = [];
gltf.scene.traverse((object) => { if (object.isSkinnedMesh) meshes.push(object); });
const skeleton = meshes[0]?.skeleton;
const problems = [];

// Bones: joint i is Cal3D bone i, under its own name.
const joints = gltf.parser.json.skins?.[0]?.joints ?? [];
let namesOk = skeleton !== undefined && skeleton.bones.length === pose.bones.length &&
              joints.length === pose.bones.length && meshes.every((mesh) => mesh.skeleton === skeleton);
pose.bones.forEach((bone, i) => {
  if (gltf.parser.json.nodes[joints[i]]?.name !== bone.name ||
      skeleton?.bones[i]?.name !== THREE.PropertyBinding.sanitizeNodeName(bone.name)) {
    namesOk = false;
    if (problems.length < 5) problems.push(`joint ${i} is not bone "${bone.name}"`);
  }
});
if (!namesOk) {
  console.log(`${file}: ${skeleton?.bones.length ?? 0} bones for ${pose.bones.length}; names WRONG`);
  problems.forEach((problem) => console.log(`  ${problem}`));
  process.exit(1);
}

// Height of the figure in the bind pose, the measure of the tolerances.
gltf.scene.updateMatrixWorld(true);
const bounds = new THREE.Box3();
meshes.forEach((mesh) => bounds.expandByObject(mesh));
const height = bounds.max.y - bounds.min.y;
const tolerance = 1e-4 * height;

let bindOk = true;
const product = new THREE.Matrix4();
skeleton.bones.forEach((bone, i) => {
  product.multiplyMatrices(bone.matrixWorld, skeleton.boneInverses[i]);
  const deviation = Math.max(...product.elements.map((value, k) => Math.abs(value - (k % 5 === 0 ? 1 : 0))));
  if (!(deviation <= 1e-4)) {
    bindOk = false;
    if (problems.length < 5) problems.push(`joint ${i} (${bone.name}): world × inverse bind is off by ${deviation}`);
  }
});

// The test pose on the skeleton (or the file's animation at the pose's time),
// then every vertex skinned as three.js skins it.
if (pose.animation) {
  const clip = gltf.animations.find((animation) => animation.name === pose.animation.name);
  if (!clip) {
    console.log(`${file}: no animation "${pose.animation.name}"`);
    process.exit(1);
  }
  const mixer = new THREE.AnimationMixer(gltf.scene);
  mixer.clipAction(clip).play();
  mixer.setTime(pose.animation.time);
} else {
  pose.bones.forEach((bone, i) => skeleton.bones[i].quaternion.copy(toGltfRotation(bone.rotation)));
}
gltf.scene.updateMatrixWorld(true);
let posedOk = true;
let maxError = 0;
let compared = 0;
let simulated = 0; // moved by Cal3D's spring system, not by skinning
const vertex = new THREE.Vector3();
for (const mesh of meshes) {
  const { meshes: meshIndex, primitives: primitiveIndex } = gltf.parser.associations.get(mesh);
  const expected = pose.meshes[meshIndex]?.submeshes[primitiveIndex];
  const positions = mesh.geometry.attributes.position;
  if (!expected || expected.length !== 3 * positions.count ||
      gltf.parser.json.meshes[meshIndex].name !== pose.meshes[meshIndex].name) {
    posedOk = false;
    problems.push(`mesh ${meshIndex} primitive ${primitiveIndex} does not match Cal3D's submesh`);
    continue;
  }
  for (let k = 0; k < positions.count; ++k) {
    if (expected[3 * k] === null) {
      ++simulated;
      continue;
    }
    vertex.fromBufferAttribute(positions, k);
    mesh.applyBoneTransform(k, vertex).applyMatrix4(mesh.matrixWorld);
    const error = vertex.distanceTo(toGltfPoint(expected[3 * k], expected[3 * k + 1], expected[3 * k + 2]));
    maxError = Math.max(maxError, Number.isNaN(error) ? Infinity : error);
    ++compared;
  }
}
posedOk = posedOk && compared > 0 && maxError <= tolerance;

console.log(`${file}: ${skeleton.bones.length} bones, names ok; bind pose ${bindOk ? 'ok' : 'WRONG'}; ` +
            `posed vertices ${posedOk ? 'match' : 'DIFFER'} (${compared} vertices, ${simulated} spring-driven skipped, largest distance ` +
            `${maxError.toExponential(2)}, allowed ${tolerance.toExponential(2)} = 1e-4 of height ${height.toFixed(3)})`);
problems.forEach((problem) => console.log(`  ${problem}`));
process.exit(bindOk && posedOk ? 0 : 1);
