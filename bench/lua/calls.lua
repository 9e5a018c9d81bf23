-- Calls a two-parameter procedure n times, reps times; prints the call count and the
-- last value it stored.
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local r, c = 0, 0
local function add2(a, b)
  r = a + b
  c = c + 1
end
for _ = 1, reps do
  c = 0
  for i = 0, n - 1 do add2(i, 1) end
end
print(c .. " " .. r)
