-- arithmetic with a modulus, 2000 x 2000
local s = 0
for i = 1, 2000 do
  for j = 1, 2000 do
    s = (s + i * j) % 1000003
  end
end
print(s)
