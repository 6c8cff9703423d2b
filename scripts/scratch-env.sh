# Sourced by the scripts that run the programs' code for checks (tests, fuzzing): scratch
# configuration, data and runtime folders and an empty COM port folder, removed on exit, so that
# nothing reads or leaves anything in the user's own settings and data, nor uses the computer's
# port numbers.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# A test that forgets its own ports folder meets an empty one, which no one else may write in
# (else the programs would not use it).
export MORVANTEL_PORTS_DIR=$scratch/ports
mkdir -p -m 0755 "$MORVANTEL_PORTS_DIR"
