# Imports each .glb named after "--" with Blender's own glTF importer, headless:
#   blender -b --factory-startup --python gltf_blender_check.py -- FILE.glb...
# and prints one JSON line per file: {"file", "mesh_objects", "triangles", "lights", "empties",
# "error"} (error: null, or the exception the import raised). Exit 1 when any import failed.
import json
import sys
import traceback

import numpy

# Debian's NumPy no longer has numpy.bool, which the importer of this Blender still names.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy  # noqa: E402


def check(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    line = {"file": path, "mesh_objects": 0, "triangles": 0, "lights": 0, "empties": 0, "error": None}
    try:
        result = bpy.ops.import_scene.gltf(filepath=path)
        if "FINISHED" not in result:
            line["error"] = "the import ended with " + str(result)
    except Exception:
        line["error"] = traceback.format_exc()
        return line
    for obj in bpy.data.objects:
        if obj.type == "MESH":
            line["mesh_objects"] += 1
            line["triangles"] += sum(p.loop_total - 2 for p in obj.data.polygons)
        elif obj.type == "LIGHT":
            line["lights"] += 1
        elif obj.type == "EMPTY":
            line["empties"] += 1
    return line


def main():
    files = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    failed = False
    for path in files:
        line = check(path)
        failed = failed or line["error"] is not None
        print("gltf-check " + json.dumps(line), flush=True)
    return 1 if failed or not files else 0


sys.exit(main())
