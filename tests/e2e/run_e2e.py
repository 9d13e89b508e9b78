#!/usr/bin/env python3
# Entry point of the end-to-end suite: run_e2e.py --modeler BIN --artifacts DIR MODULE...
# (the modules are the test_*.py files beside this one).
import os
import sys

sys.dont_write_bytecode = True     # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

sys.exit(harness.main())
