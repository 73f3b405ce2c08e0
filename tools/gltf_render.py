# A Cycles picture of a .glb from its first player start, as a player stands there:
#   blender -b --factory-startup --python gltf_render.py -- FILE.glb OUT.png [WIDTH HEIGHT SAMPLES]
# The camera stands at the start's node, at Quake's eye height (22 units above the origin, at
# 3.2 cm a unit), looking where the start faces (the node's +X), with a 90 degree view as the
# game's. CPU, a few samples: small, so that it runs anywhere.
import math
import sys

import numpy

if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy  # noqa: E402

args = sys.argv[sys.argv.index("--") + 1:]
glb, out = args[0], args[1]
width, height, samples = (int(a) for a in (args[2:5] if len(args) >= 5 else (480, 300, 256)))
EXPOSURE = 5

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=glb)
scene = bpy.context.scene
starts = [o for o in scene.objects if o.type == "EMPTY" and o.name.startswith("info_player_start")]
if not starts:
    starts = [o for o in scene.objects if o.type == "EMPTY" and o.name.startswith("info_player")]
if not starts:
    raise SystemExit("no player start in " + glb)
start = starts[0]
facing = start.matrix_world.to_3x3() @ __import__("mathutils").Vector((1, 0, 0))
yaw = math.atan2(facing.y, facing.x)

camera_data = bpy.data.cameras.new("eye")
camera_data.angle = math.radians(90)
camera = bpy.data.objects.new("eye", camera_data)
scene.collection.objects.link(camera)
camera.location = start.matrix_world.translation + __import__("mathutils").Vector((0, 0, 22 * 0.032))
camera.rotation_euler = (math.radians(90), 0, yaw - math.radians(90))
scene.camera = camera

# The map's lights as imported (Blender takes the file's candela as 4 pi / 683 watts each, a dim
# bulb for a room the size of Quake's), seen at the exposure of a lit room; a dim sky besides, so
# that no corner is black.
scene.view_settings.exposure = EXPOSURE
world = bpy.data.worlds.new("sky")
world.use_nodes = True
world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.15
scene.world = world

scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = samples
scene.cycles.use_denoising = False  # Debian's build has no denoiser
scene.render.resolution_x = width
scene.render.resolution_y = height
scene.render.resolution_percentage = 100
scene.render.image_settings.file_format = "PNG"
scene.render.filepath = out
bpy.ops.render.render(write_still=True)
print("rendered " + out + " from " + start.name)
