-- Sums the integers 0 .. n-1 with a while loop, reps times; prints the last sum.
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local s
for _ = 1, reps do
  s = 0.0
  local i = 0
  while i < n do
    s = s + i
    i = i + 1
  end
end
print(string.format("%.0f", s))
