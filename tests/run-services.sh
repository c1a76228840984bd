#!/usr/bin/env bash
# Starts the services the tests meet (added as the tests need them), runs the given command, stops them.
set -euo pipefail
exec "$@"
