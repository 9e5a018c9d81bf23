-- Bubble-sorts an n-element array filled in descending order, reps times; prints the
-- number of elements found in ascending order 1 .. n afterwards.
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local m = {}
for _ = 1, reps do
  for i = 0, n - 1 do m[i] = n - i end
  for i = 0, n - 2 do
    local last = n - 1 - i
    for j = 0, last - 1 do
      if m[j] > m[j + 1] then
        local t = m[j]
        m[j] = m[j + 1]
        m[j + 1] = t
      end
    end
  end
end
local ok = 0
for i = 0, n - 1 do if m[i] == i + 1 then ok = ok + 1 end end
print(ok)
