# Sourced by the benchmark scripts that time whole commands.

# Runs a command and prints its wall time in milliseconds.
elapsed_ms() {
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
