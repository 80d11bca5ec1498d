-- Mandelbrot iteration counts on a 240 x 160 grid, at most 200 steps
local total = 0
for py = 0, 159 do
  for px = 0, 239 do
    local cr = px / 80 - 2
    local ci = py / 80 - 1
    local zr, zi, n = 0.0, 0.0, 0
    while n < 200 and zr * zr + zi * zi < 4 do
      local t = zr * zr - zi * zi + cr
      zi = 2 * zr * zi + ci
      zr = t
      n = n + 1
    end
    total = total + n
  end
end
print(total)
