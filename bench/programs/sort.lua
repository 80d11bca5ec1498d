-- insertion sort of 3000 integers from a congruential sequence, 3 times
local a = {}
local s, check = 12345, 0
for pass = 1, 3 do
  for i = 0, 2999 do
    s = (s * 1103 + 12345) % 65536
    a[i] = s
  end
  for i = 1, 2999 do
    local v = a[i]
    local j = i - 1
    while j >= 0 do
      if a[j] <= v then break end
      a[j + 1] = a[j]
      j = j - 1
    end
    a[j + 1] = v
  end
  check = check + a[0] + a[1500] + a[2999]
end
print(a[0] .. " " .. a[2999] .. " " .. check)
