// The 3D views of report.html. esbuild bundles this with three.js into one
// script that the page carries (it opens without a network). Every figure's
// binary glTF sits in the page as base64; one WebGL renderer draws each figure
// and copies the picture into the figure's own canvas, so a report of many
// figures needs no more than one WebGL context. Dragging a canvas turns its
// figure, the wheel zooms.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

function decode(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) {
    bytes[i] = text.charCodeAt(i);
  }
  return bytes.buffer;
}

function parse(loader, buffer) {
  return new Promise((resolve, reject) => loader.parse(buffer, '', resolve, reject));
}

function makeScene(object) {
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0xf4f4f4);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x777777, 2.0));
  const light = new THREE.DirectionalLight(0xffffff, 1.5);
  light.position.set(1, 2, 3);
  scene.add(light);
  scene.add(object);
  return scene;
}

async function showFigure(renderer, loader, canvas, documentRoot) {
  const source = documentRoot.getElementById('glb-' + canvas.dataset.figure);
  const gltf = await parse(loader, decode(source.textContent.trim()));
  const box = new THREE.Box3().setFromObject(gltf.scene);
  const size = box.getSize(new THREE.Vector3());
  const centre = box.getCenter(new THREE.Vector3());
  const camera = new THREE.PerspectiveCamera(30, canvas.width / canvas.height, 0.01, 100);
  const distance = (1.15 * size.y) / (2 * Math.tan((camera.fov * Math.PI) / 360));
  camera.position.set(centre.x + 0.5 * distance, centre.y, centre.z + 0.87 * distance);
  const scene = makeScene(gltf.scene);
  const picture = canvas.getContext('2d');
  const draw = () => {
    renderer.setSize(canvas.width, canvas.height, false);
    renderer.render(scene, camera);
    picture.drawImage(renderer.domElement, 0, 0);
  };
  const controls = new OrbitControls(camera, canvas);
  controls.target.copy(centre);
  controls.addEventListener('change', draw);
  controls.update();
  draw();
}

/// Shows every canvas with a data-figure attribute; the glTF is the text of
/// the script element whose id is "glb-" and the figure's id. Resolves with
/// the number of figures shown; a figure that cannot be shown is named on
/// the console.
export async function showFigures(documentRoot) {
  const canvases = [...documentRoot.querySelectorAll('canvas[data-figure]')];
  if (canvases.length === 0) {
    return 0;
  }
  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  const loader = new GLTFLoader();
  let shown = 0;
  for (const canvas of canvases) {
    try {
      await showFigure(renderer, loader, canvas, documentRoot);
      ++shown;
    } catch (error) {
      console.error(`3D view of ${canvas.dataset.figure}: ${error}`);
    }
  }
  return shown;
}
