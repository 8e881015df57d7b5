# Shared by the benchmark scripts (source it): the load average, timed runs,
# and the report of runs taken in pairs (A B A B ...), where each pair's ratio
# compares two runs made under the same load.

# load_average WHEN: prints "load average WHEN: 1m 5m 15m".
load_average() { echo "load average $1: $(cut -d' ' -f1-3 /proc/loadavg)"; }

# timed COMMAND...: runs it (output discarded) and prints "real cpu" in
# milliseconds, cpu being the user + system time of the command and its
# children.
timed() {
  local TIMEFORMAT='%3R %3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
  awk -v t="$t" 'BEGIN { split(t, f, " "); printf "%d %d\n", f[1] * 1000, (f[2] + f[3]) * 1000 }'
}

# median_awk: an awk function, median(V, N), the median of V[1..N] (sorts V);
# put it before a program's own text: awk ... "$median_awk"'BEGIN { ... }'.
median_awk='
  function median(v, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }'

# print_pairs WHAT NAME_A NAME_B UNIT "A1 A2 ..." "B1 B2 ...": one line per
# pair with its ratio A/B, then the minimum and the median of the pairwise
# ratios and the medians of both sides.
print_pairs() {
  awk -v what="$1" -v na="$2" -v nb="$3" -v unit="$4" -v as="$5" -v bs="$6" "$median_awk"'
    BEGIN {
      n = split(as, a, " "); split(bs, b, " ")
      printf "%s pairs (%s, %s, %s/%s):\n", what, na, nb, na, nb
      for (i = 1; i <= n; i++) {
        r[i] = b[i] > 0 ? a[i] / b[i] : 0
        printf "  %2d  %10.1f %s  %10.1f %s  %6.3f\n", i, a[i], unit, b[i], unit, r[i]
        sa[i] = a[i]; sb[i] = b[i]; min = (i == 1 || r[i] < min) ? r[i] : min
      }
      printf "%s: %s median %.1f %s, %s median %.1f %s; pairwise ratio min %.3f median %.3f\n",
             what, na, median(sa, n), unit, nb, median(sb, n), unit, min, median(r, n)
    }'
}
